/*
 * Fills the about window with the local version and wires its buttons. Both close buttons close
 * it, the logo and the site button open the user's web domain, and the agreement button opens the
 * agreement page below that domain.
 */
#include "main/CAboutWnd.h"

#include "service/CSessionManager.h"
#include "service/CUserManager.h"

#include <QLabel>
#include <QPushButton>

CAboutWnd::CAboutWnd(QWidget *owner)
    : SkinWindow(owner)
{
    // Closing destroys the window, which clears the owner's QPointer, so the next open builds a
    // new window.
    setAttribute(Qt::WA_DeleteOnClose);
}

QString CAboutWnd::userProtocolAddress(const std::string &webDomainPath)
{
    // The domain is joined with no check for a trailing slash: domain D gives D/info/userhttp.
    return QString::fromStdString(webDomainPath) + QStringLiteral("/info/userhttp");
}

void CAboutWnd::initWindow()
{
    if (auto *version = find<QLabel>(QStringLiteral("lab_version")))
        version->setText(tr("软件版本：V") + kelo::CUserManager::localVersion());
    onClick(QStringLiteral("close_btn"), [this] { close(); });
    onClick(QStringLiteral("btn_sure"), [this] { close(); });
    // The user record is read at each click, so the current domain is used.
    const auto openWebSite = [] {
        kelo::CSessionManager::instance().SafeOpenUrl(
            QString::fromStdString(kelo::CUserManager::instance().user().webDomainPath));
    };
    onClick(QStringLiteral("btn_logo"), openWebSite);
    if (auto *logo = findOptional<QPushButton>(QStringLiteral("btn_logo")))
        logo->setAccessibleName(tr("青禾官网"));
    onClick(QStringLiteral("btn_kelo_url"), openWebSite);
    onClick(QStringLiteral("btn_user_protocol"), [] {
        kelo::CSessionManager::instance().SafeOpenUrl(
            CAboutWnd::userProtocolAddress(kelo::CUserManager::instance().user().webDomainPath));
    });
}
