// The login window from a ticket to the main window: the configuration call, the IM sign-in, the QR panels'
// reports and the hand-over.
#include "controls/CHeaderIconUI.h"
#include "controls/CMessageBoxWnd.h"
#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/InstallSettings.h"
#include "login/CLoginPlayGif.h"
#include "login/CLoginQRCodeUI.h"
#include "login/CLoginWnd_UI.h"
#include "login/UserConfig.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/UiThread.h"
#include "platform/im/ImClient.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "service/ServiceRequest.h"

#include <QAbstractButton>
#include <QFile>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

using namespace kelo;

namespace {

// Distance in pixels of the main window from the screen's right and top edges; on a
// 1920-pixel-wide screen a 1200-pixel-wide main window goes to x = 1920 - 1200 - 50 = 670, y = 50.
constexpr int mainWindowMargin = 50;

// Any non-empty secret logs as "***" and an empty one as an empty string, so the log shows whether
// a token is present without showing its value.
QString masked(const std::string &secret)
{
    return secret.empty() ? QString() : QStringLiteral("***");
}

// The user's database could not be used as it was: said once, with where the old file is.
void tellDatabaseProblem(const CDbManager::OpenProblem &problem, QWidget *parent)
{
    using Kind = CDbManager::OpenProblem::Kind;
    QString text;
    if (problem.kind == Kind::Damaged)
        text = CLoginWnd_UI::tr("下载记录文件已损坏,已移至:\n%1\n已新建下载记录文件。").arg(problem.movedTo);
    else if (problem.kind == Kind::Unreadable)
        text = CLoginWnd_UI::tr("下载记录文件无法读取,已保持原样:\n%1").arg(problem.file);
    else if (problem.kind == Kind::NoKey)
        text = CLoginWnd_UI::tr("未设置数据库密钥,下载记录不会保存。");
    // Any other kind leaves the text empty, so no message box appears.
    if (!text.isEmpty())
        CMessageBoxWnd::ShowMessageBox(false, text, CLoginWnd_UI::tr("确定"), parent, 3);
}

} // namespace

// ---- configuration

void CLoginWnd_UI::getUserConfig(const std::optional<login::SignInRecord> &record)
{
    // True only when called without a record: the sign-in then runs on the ticket already held in
    // the window state. openMainWindow reads this to decide whether to call signedInAutomatically.
    m_automaticSignIn = !record;
    if (record) {
        m_ticket = record->ticket;
        m_appKey = record->appKey;
        m_token = record->token;
        m_account = record->account;
        KLOG_VERB << "WM_GET_USER_CONFIG appKey:[" << m_appKey << "]";
        KLOG_VERB << "WM_GET_USER_CONFIG token:[" << masked(m_token) << "]";
        KLOG_VERB << "WM_GET_USER_CONFIG account:[" << m_account << "]";
    }
    m_pages->setCurrentIndex(SigningInPage);
    m_playGif->start();
    QPointer<CLoginWnd_UI> self(this);
    // The reply is read against this copy, the ticket that was actually sent, even if m_ticket
    // changes before the service answers.
    const std::string ticket = m_ticket;
    service::send(service::configurationCall(ticket, [self, ticket](const http::HttpReply &reply) {
        login::ConfigOutcome outcome =
            login::readUserConfig(reply, ticket, false, DeploySettings::current().replayDomain());
        // The reply may arrive on another thread. postTo moves the result to the window's thread,
        // and the QPointer check drops it if the window has been destroyed by then.
        postTo(self, [self, outcome] {
            if (self)
                self->onUserConfig(outcome);
        });
    }));
}

void CLoginWnd_UI::onUserConfig(login::ConfigOutcome outcome)
{
    // Both sign-in buttons are enabled again whatever the outcome.
    if (m_btnAuthLogin) // built with the verification page
        m_btnAuthLogin->setEnabled(true);
    m_btnLogin->setEnabled(true);
    // Every kind other than SignedIn returns to the account page with the matching failure text;
    // only Failed is also logged as an error.
    if (outcome.kind != login::ConfigOutcome::Kind::SignedIn) {
        m_playGif->stop();
        if (outcome.kind == login::ConfigOutcome::Kind::Failed)
            KLOG_ERROR << "getConfig failed";
        showAccountPage(login::failureText(outcome.kind));
        return;
    }
    UserModel &user = outcome.user;
    // A missing auto-login checkbox counts as unchecked.
    user.autoLogin = m_chkAutoLogin && m_chkAutoLogin->isChecked();
    login::logUserConfig(user);
    CUserManager &users = CUserManager::instance();
    users.setUser(user);
    CDownManager::instance().SetUser(user); // the user's database and the replay domain of the downloads
    tellDatabaseProblem(CDbManager::instance().checkOpen(), this);
    // the downloads that ran when the client last ended go on (or are forgotten, as the settings say)
    CDownManager::instance().ResumeInterrupted(InstallSettings::instance().resumeDownloads());
    users.setCurrentSubject(user.skuCode);
    // The IM account is set only when the ticket step named one.
    if (!m_account.empty())
        users.setImAccount(m_account);
    users.trackSignIn(); // after the record is stored: it carries this user's id and tracking domain
    // The IM sign-in needs both account and token. Without either, the main window opens at once,
    // and no IM sign-in or retry follows.
    if (!m_account.empty() && !m_token.empty()) {
        startImLogin(false);
        return;
    }
    hide();
    openMainWindow();
}

// ---- IM sign-in

void CLoginWnd_UI::startImLogin(bool relogin)
{
    QPointer<CLoginWnd_UI> self(this);
    // Only two kinds of result reach the window: 200 at the login step, and 302 or 403. Every
    // other result is ignored, and neither handler runs.
    im::ImClient::instance().login(m_appKey, m_account, m_token, [self, relogin](const im::LoginResult &result) {
        if (result.code == 200 && result.step == im::kStepLogin) {
            KLOG_INFO << "Nim Login Succeed.";
            postTo(self, [self, relogin] {
                if (self)
                    self->onImSignedIn(relogin);
            });
        } else if (result.code == 302 || result.code == 403) {
            KLOG_INFO << "Nim Login Failed.";
            postTo(self, [self, relogin] {
                if (self)
                    self->onImRefused(relogin);
            });
        }
    });
}

void CLoginWnd_UI::reloginIm()
{
    // With relogin set, a success calls imRestored instead of opening the main window, and a
    // refusal does not try to open it again.
    startImLogin(true);
}

void CLoginWnd_UI::onImSignedIn(bool relogin)
{
    // Success resets the back-off, so a later refusal starts again from the first delay.
    m_imRetry.reset();
    if (!relogin) {
        hide();
        openMainWindow();
    } else if (m_hooks.imRestored) {
        m_hooks.imRestored();
    }
}

void CLoginWnd_UI::onImRefused(bool relogin)
{
    // Even a first refusal hides the login window and opens the main window, so the client runs
    // without IM while the retry timer waits.
    hide();
    if (!relogin)
        openMainWindow();
    // the service refused the credentials: ask again later, less often each time
    const auto delay = m_imRetry.next();
    KLOG_WARN << "IM sign-in refused, next try in " << delay.count() << " s";
    // The retry's duration is converted to milliseconds for QTimer (a 30 s delay starts a 30000 ms
    // timer). While the timer runs, imRetryDelayMs reports this interval.
    m_imRetryTimer.start(int(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()));
}

// ---- the main window

void CLoginWnd_UI::openMainWindow()
{
    // A second call returns here, so no second main window is created and the account is not saved
    // again.
    if (m_mainWindow)
        return;
    m_qrLogin->Stop();
    m_qrAuth->Stop();
    m_playGif->stop();
    // A missing createMainWindow hook is handled like a failed creation: the client is ended
    // through quit.
    ui::SkinWindow *main = m_hooks.createMainWindow ? m_hooks.createMainWindow() : nullptr;
    if (!main) {
        KLOG_ERROR << "the main window cannot be created";
        if (m_hooks.quit)
            m_hooks.quit();
        return;
    }
    m_mainWindow = main;
    // The account is saved only once a main window exists.
    saveAccount();
    main->setWindowTitle(tr("青禾直播课堂"));
    main->showWindow();
    hide();
    // Falls back to the primary screen. With no screen at all, the width is 0 and the window is
    // placed at a negative x.
    const QScreen *screen = main->screen() ? main->screen() : QGuiApplication::primaryScreen();
    const int screenWidth = screen ? screen->geometry().width() : 0;
    main->move(screenWidth - main->width() - mainWindowMargin, mainWindowMargin);
    main->setTopmost(true);
    // Only a sign-in that used the saved ticket hands the main window to this hook.
    if (m_automaticSignIn && m_hooks.signedInAutomatically)
        m_hooks.signedInAutomatically(main);
}

void CLoginWnd_UI::saveAccount()
{
    // A QR-code sign-in is remembered too (the next start can sign it in with its ticket). The service names
    // no sign-in name for it, so it is kept under the user's id, and without a password.
    SavedAccount account;
    // In QR mode the name comes from the user record that onUserConfig stored, so this call must
    // follow setUser.
    account.userName = QString::fromStdString(m_accountMode ? m_userName : CUserManager::instance().user().userId);
    account.password = m_accountMode ? QString::fromStdString(m_password) : QString();
    account.ticket = QString::fromStdString(m_ticket);
    account.appKey = QString::fromStdString(m_appKey);
    account.account = QString::fromStdString(m_account);
    account.token = QString::fromStdString(m_token);
    account.rememberPwd = m_chkRemember && m_chkRemember->isChecked();
    account.autoLogin = m_chkAutoLogin && m_chkAutoLogin->isChecked();
    m_savedAccounts.save(account);
}

// ---- QR panels

void CLoginWnd_UI::wireQrPanels()
{
    // Both panels are wired alike: a ticket from either one goes to getUserConfig, and their scan,
    // cancel and timeout reports share the same handlers.
    for (CLoginQRCodeUI *panel : {m_qrLogin, m_qrAuth}) {
        connect(panel, &CLoginQRCodeUI::signedIn, this, [this](const login::SignInRecord &record) { getUserConfig(record); });
        connect(panel, &CLoginQRCodeUI::scanFinished, this, &CLoginWnd_UI::onQrScanned);
        connect(panel, &CLoginQRCodeUI::loginCancelled, this, &CLoginWnd_UI::onQrCancelled);
        connect(panel, &CLoginQRCodeUI::codeTimeout, this, &CLoginWnd_UI::onQrTimeout);
    }
}

void CLoginWnd_UI::selectQrMode(bool qr)
{
    // Choosing QR mode starts the login panel and stops the verification panel. Choosing account
    // mode stops only the login panel.
    m_accountMode = !qr;
    m_loginMode->setCurrentIndex(qr ? QrLoginMode : AccountMode);
    if (qr) {
        m_qrLogin->Start();
        m_qrAuth->Stop();
    } else {
        m_qrLogin->Stop();
    }
}

void CLoginWnd_UI::showQrVerification()
{
    // The verification panel is shown inside the sign-in page. m_accountMode is left as it is, so
    // a timeout or cancel goes back to whichever mode was chosen.
    m_pages->setCurrentIndex(SignInPage);
    m_loginMode->setCurrentIndex(QrAuthMode);
    m_qrAuth->Start();
}

void CLoginWnd_UI::onQrScanned(const std::string &codeTicket, const std::string &avatarUrl)
{
    // Repeated scan reports are ignored: those that arrive while the scanned page is already
    // shown, and those with the same code ticket as the last accepted one.
    if (m_loginMode->currentIndex() == ScannedMode || codeTicket == m_lastQrTicket)
        return;
    m_lastQrTicket = codeTicket;
    KLOG_INFO << "WM_QRCODE_SACN_FINISHED szHeadIcon:[" << avatarUrl << "]";
    m_loginMode->setCurrentIndex(ScannedMode);
    const QString file = Paths::stateDir() + QStringLiteral("/qrcode/scanner.png");
    // The old avatar is removed first, so the exists check below can only find the new download.
    QFile::remove(file);
    QPointer<CLoginWnd_UI> self(this);
    im::ImClient::instance().download(avatarUrl, file.toStdString(), [self, file](int code, const std::string &) {
        postTo(self, [self, file, code] {
            if (!self)
                return;
            auto *header = self->findOptional<CHeaderIconUI>(QStringLiteral("btn_login_header"));
            // The downloaded file is kept only after a 200 answer with the file present and the
            // header control found. In every other case it is deleted.
            if (code == 200 && QFile::exists(file) && header)
                header->SetBkImage(file);
            else
                QFile::remove(file);
        });
    });
}

void CLoginWnd_UI::onQrTimeout()
{
    // In account mode, which includes verification started from the account page, both panels stop
    // and the account page returns. In QR mode the QR page is shown again without restarting its
    // panel.
    if (m_accountMode) {
        m_qrLogin->Stop();
        m_qrAuth->Stop();
        m_loginMode->setCurrentIndex(AccountMode);
    } else {
        m_loginMode->setCurrentIndex(QrLoginMode);
    }
}

void CLoginWnd_UI::onQrCancelled()
{
    // Both panels stop. In QR mode the login panel is then started again, so a code is shown once
    // more.
    m_qrLogin->Stop();
    m_qrAuth->Stop();
    if (m_accountMode) {
        m_loginMode->setCurrentIndex(AccountMode);
        return;
    }
    m_loginMode->setCurrentIndex(QrLoginMode);
    m_qrLogin->Start();
}
