/*
 * Drives the update window. initWindow binds the layout's progress bar and percent label and
 * builds the installer download from the target's URL and path, using the deployment's update
 * public key. startDownload then starts that download. Progress moves the bar and label. A failure
 * closes the window and hands over to the openLogin hook. A finished download either starts the
 * installer or falls back to the home page, and then always calls the quit hook.
 */
#include "app/CUpdateKeloChat.h"

#include "app/InstallerDownload.h"
#include "app/VersionCheck.h"
#include "controls/CMessageBoxWnd.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/desktop/DesktopOpener.h"
#include "service/CSessionManager.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>

CUpdateKeloChat::CUpdateKeloChat(kelo::update::UpdateTarget target, Hooks hooks, kelo::DesktopOpener &opener)
    : m_target(std::move(target))
    , m_hooks(std::move(hooks))
    , m_opener(opener)
{
    setKind(Kind::Tool);
    setTopmost(true);
}

CUpdateKeloChat::~CUpdateKeloChat() = default;

void CUpdateKeloChat::initWindow()
{
    m_bar = find<QProgressBar>(QStringLiteral("pro_gress"));
    m_value = find<QLabel>(QStringLiteral("lab_value"));
    m_download = std::make_unique<kelo::update::InstallerDownload>(
        m_target.url, m_target.installerPath, kelo::DeploySettings::current().updatePublicKey());
    connect(m_download.get(), &kelo::update::InstallerDownload::progress, this, &CUpdateKeloChat::onProgress);
    connect(m_download.get(), &kelo::update::InstallerDownload::failed, this, &CUpdateKeloChat::onFailed);
    connect(m_download.get(), &kelo::update::InstallerDownload::finished, this, &CUpdateKeloChat::onFinished);
}

void CUpdateKeloChat::startDownload()
{
    // m_download stays null until initWindow has run, so a window that cannot be created starts no
    // download.
    if (create() && m_download)
        m_download->start();
}

void CUpdateKeloChat::onProgress(int percent)
{
    if (m_bar)
        m_bar->setValue(percent);
    if (m_value)
        m_value->setText(QString::number(percent) + QLatin1Char('%'));
}

void CUpdateKeloChat::onFailed()
{
    // The window closes before openLogin runs, so the login window never shows alongside it.
    close();
    if (m_hooks.openLogin)
        m_hooks.openLogin();
}

void CUpdateKeloChat::onFinished(const QString &path, bool verified)
{
    // Both conditions must hold. A verified file shorter than kMinInstallerBytes is still refused.
    const bool usable = QFileInfo(path).size() >= kelo::update::kMinInstallerBytes && verified;
    // startInstaller is only tried on a usable file. Both a refused file and an installer that
    // fails to start lead to the web site.
    if (!usable || !startInstaller(path))
        sendToWebSite();
    // Runs in every finished case, including after the web-site fallback.
    if (m_hooks.quit)
        m_hooks.quit();
}

bool CUpdateKeloChat::startInstaller(const QString &path)
{
    // A package goes to the system's installer; a self-contained installer runs itself.
    if (path.endsWith(QStringLiteral(".deb")) || path.endsWith(QStringLiteral(".rpm")))
        return m_opener.openUrl(QUrl::fromLocalFile(path));
    // Adds the owner's execute bit to the permissions the file already has, so a freshly written
    // installer can be run.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    qint64 pid = 0;
    const bool started = m_opener.startDetached(path, {}, &pid);
    KLOG_INFO << "installer:[" << path << "] started:[" << started << "]";
    return started;
}

void CUpdateKeloChat::sendToWebSite()
{
    hide();
    CMessageBoxWnd::ShowMessageBox(false, tr("升级失败，请到官网下载最新版本"), tr("确定"), nullptr, 0);
    kelo::CSessionManager::instance().SafeOpenUrl(
        QString::fromStdString(kelo::DeploySettings::current().homePage()), true);
}
