/*
 * Show builds this modal tool window on the stack and blocks in exec until a button calls done.
 * setContent loads the layout, stores the flag and its own copy of the record, and fills the
 * message. It shows the analysis and favourites buttons only when withParam is set. A page button
 * builds a URL from the stored record and the signed-in user's tk domain path, opens it through
 * the session manager, then closes the window.
 */
#include "learning/CHomeWorkWmd.h"

#include "learning/model/HomeWorkPages.h"
#include "platform/base/Log.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"

#include <QLabel>
#include <QPushButton>

using kelo::learning::HomeWorkPage;

CHomeWorkWmd::CHomeWorkWmd(QWidget *owner)
    : SkinWindow(owner)
{
    setKind(Kind::Tool);
}

void CHomeWorkWmd::Show(QWidget *owner, bool withParam, const kelo::learning::HomeWorkParam *param,
                        const QString &message)
{
    KLOG_INFO << "isVisible:[" << withParam << "] content:[" << message << "] param:["
              << (param ? "set" : "null") << "]";
    CHomeWorkWmd window(owner);
    window.setContent(withParam, param, message);
    window.exec();
}

void CHomeWorkWmd::initWindow()
{
    if (auto *content = find<QLabel>(QStringLiteral("msg_content")))
        content->setTextFormat(Qt::PlainText);
    onClick(QStringLiteral("btn_close"), [this] { done(0); });
    onClick(QStringLiteral("btn_homwwork_analysis"), [this] { openPageAndClose(int(HomeWorkPage::Analysis)); });
    onClick(QStringLiteral("btn_my_favorites"), [this] { openPageAndClose(int(HomeWorkPage::Favorites)); });
    // One button serves both forms: with withParam set it opens the wrong-question page, and
    // otherwise it only closes.
    onClick(QStringLiteral("btn_wrong_questions"), [this] {
        if (m_withParam)
            openPageAndClose(int(HomeWorkPage::WrongQuestions));
        else
            done(0); // the message form's confirm button
    });
}

void CHomeWorkWmd::setContent(bool withParam, const kelo::learning::HomeWorkParam *param, const QString &message)
{
    if (!create())
        return;
    m_withParam = withParam;
    // The record is copied; a null pointer leaves no record, and then every page button only
    // closes the window.
    m_param = param ? std::optional(*param) : std::nullopt;
    if (auto *content = find<QLabel>(QStringLiteral("msg_content")))
        content->setText(message);
    if (auto *analysis = find<QWidget>(QStringLiteral("btn_homwwork_analysis")))
        analysis->setVisible(withParam);
    if (auto *favorites = find<QWidget>(QStringLiteral("btn_my_favorites")))
        favorites->setVisible(withParam);
    if (auto *wrong = find<QPushButton>(QStringLiteral("btn_wrong_questions")))
        wrong->setText(withParam ? tr("查看错题") : tr("确 定"));
}

void CHomeWorkWmd::openPageAndClose(int page)
{
    // When withParam is set but no record was given, no page opens, yet the window still closes.
    if (m_param) {
        // The click handlers pass a HomeWorkPage value cast to int, so this cast gives it back.
        const auto which = HomeWorkPage(page);
        const std::string url = kelo::learning::homeWorkPageUrl(
            which, *m_param, kelo::CUserManager::instance().user().tkDomainPath);
        KLOG_INFO << kelo::learning::homeWorkPageLabel(which, *m_param) << url << "]";
        kelo::CSessionManager::instance().SafeOpenUrl(QString::fromStdString(url));
    }
    done(0);
}
