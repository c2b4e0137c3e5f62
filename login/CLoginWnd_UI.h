#pragma once

#include "login/ImRetry.h"
#include "login/LoginInput.h"
#include "login/SavedAccounts.h"
#include "login/SignOnSteps.h"
#include "platform/ui/SkinWindow.h"

#include <QPointer>
#include <QTimer>

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class CLoginPlayGif;
class CLoginQRCodeUI;

namespace kelo {
class ISecretStore;
}
namespace kelo::login {
struct ConfigOutcome;
}

// The login window (layout "Login_Wnd_UI"): password sign-in, SMS verification, mobile binding, QR-code
// sign-in and verification, the saved accounts of "kelo.ini" with automatic sign-in, and, once a step has
// produced a ticket, the configuration call, the IM sign-in and the hand-over to the main window. The window
// stays alive after the main window has opened: it repeats refused IM sign-ins. Enter confirms the page shown,
// Esc leaves a sub-page (never the window, whose closing ends the client).
class CLoginWnd_UI : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    // What the login window needs from the application.
    struct Hooks
    {
        // Creates the main window (not shown); nullptr ends the client.
        std::function<kelo::ui::SkinWindow *()> createMainWindow;
        // The IM service took a repeated sign-in: sound 118 and the tray balloon "恢复通讯".
        std::function<void()> imRestored;
        // Ends the client (the close button, a main window that cannot be created).
        std::function<void()> quit;
        // The main window was just shown after the automatic sign-in with the saved ticket (not after one the
        // user started); the client started with the desktop session tucks it into the tray.
        std::function<void(kelo::ui::SkinWindow *)> signedInAutomatically;
    };

    // `secrets` keeps the saved passwords, tickets and tokens (the desktop's secret store in the client);
    // it must outlive the window. Nothing waits for it: a saved password is filled in (and the automatic
    // sign-in started) when the store answers, which may be after the user has answered its own prompt.
    CLoginWnd_UI(Hooks hooks, kelo::ISecretStore *secrets, QWidget *owner = nullptr);
    ~CLoginWnd_UI() override;

    // A ticket was obtained (`record`), or the window state holds one (automatic sign-in): the configuration
    // call, then the IM sign-in.
    void getUserConfig(const std::optional<kelo::login::SignInRecord> &record);
    // Sign-in complete: stops the QR panels, creates, places and shows the main window, saves the account.
    void openMainWindow();
    // Repeats the IM sign-in with the window's credentials (after a refusal).
    void reloginIm();

    bool isAccountMode() const { return m_accountMode; }
    kelo::ui::SkinWindow *mainWindow() const { return m_mainWindow; }
    // The pause before the next IM sign-in, 0 when none is planned.
    int imRetryDelayMs() const { return m_imRetryTimer.isActive() ? m_imRetryTimer.interval() : 0; }

protected:
    QString layoutName() const override { return QStringLiteral("Login_Wnd_UI"); }
    QWidget *createControl(const QString &tag, QWidget *parent) override;
    void initWindow() override;
    void pageLoaded(const QString &pageName) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // pages of "tab_Login_ui", "tab_login_mode" and "tab_phone_auth"
    enum Page { SignInPage = 0, PhonePages = 1, BoundPage = 2, SigningInPage = 3 };
    enum Mode { QrLoginMode = 0, AccountMode = 1, QrAuthMode = 2, ScannedMode = 3 };
    enum PhonePage { BindingPage = 0, VerificationPage = 1 };

    // opening the window
    void findControls();
    void wireControls();
    // the verification and binding pages are built when first shown
    void findPhoneControls();
    void wirePhoneControls();
    void prepareErrorLabels(std::initializer_list<kelo::login::ErrorLabel> labels);
    void hideComplaintsOnTyping(std::initializer_list<std::pair<QLineEdit *, kelo::login::ErrorLabel>> complaints);
    void wireQrPanels();
    void loadSavedAccounts();
    bool fillPassword(const kelo::SavedAccount &account);
    void autoSignIn(const kelo::SavedAccount &account);
    void setUsersLook(bool dropDown);

    // pages
    void showAccountPage(const QString &error = {});
    void showSmsVerification();
    void showMobileBinding();
    void showQrVerification();
    void bindingSucceeded();
    void redirectTick();
    void selectQrMode(bool qr);

    // sign-on steps
    void passwordSignIn();
    void requestVerifyCode();
    void smsSignIn();
    void requestBindCode();
    void bindMobile();
    void onReturn(const QString &editName);
    void confirmPage();
    void leaveSubPage();
    void sendStep(kelo::login::SignOnStep step, const kelo::login::StepRequest &request,
                  std::function<void(const kelo::login::StepOutcome &)> then);
    void applyOutcome(const kelo::login::StepOutcome &outcome);
    void showError(kelo::login::ErrorLabel label, const QString &text);
    void hideError(kelo::login::ErrorLabel label);
    void codeRequestAnswered(QTimer &timer, kelo::login::Countdown &countdown, QPushButton *button,
                             const kelo::login::StepOutcome &outcome);
    void codeCountdownTick(QTimer &timer, kelo::login::Countdown &countdown, QPushButton *button, bool reset);

    // QR panels
    void onQrScanned(const std::string &codeTicket, const std::string &avatarUrl);
    void onQrTimeout();
    void onQrCancelled();

    // configuration, IM, main window
    void onUserConfig(kelo::login::ConfigOutcome outcome);
    void startImLogin(bool relogin);
    void onImSignedIn(bool relogin);
    void onImRefused(bool relogin);
    void saveAccount();

    // controls
    void onUserNameEdited();
    void updateClearButton(QLineEdit *edit, QAbstractButton *clear);
    void setEditLook(QWidget *edit, bool hot);
    void showUsersDropDown();
    void openLocalFiles();

    Hooks m_hooks;
    kelo::SavedAccounts m_savedAccounts;
    QList<kelo::SavedAccount> m_accounts;

    // state
    std::string m_userName;
    std::string m_password;
    std::string m_ticket;
    std::string m_sessionId;
    std::string m_validationTicket;
    std::string m_lastQrTicket;
    std::string m_appKey;
    std::string m_token;
    std::string m_account;
    bool m_accountMode = true;
    bool m_automaticSignIn = false; // the sign-in under way uses the saved ticket

    kelo::login::Countdown m_bindCountdown {60};
    kelo::login::Countdown m_authCountdown {60};
    kelo::login::Countdown m_redirectCountdown {3};
    QTimer m_bindCodeTimer;
    QTimer m_authCodeTimer;
    QTimer m_redirectTimer;
    QTimer m_imRetryTimer;
    kelo::login::ImRetry m_imRetry;

    QPointer<kelo::ui::SkinWindow> m_mainWindow;
    QPointer<kelo::ui::SkinWindow> m_dropDown;

    // controls
    QStackedWidget *m_pages = nullptr; // "tab_Login_ui"
    QStackedWidget *m_loginMode = nullptr; // "tab_login_mode"
    QStackedWidget *m_phonePages = nullptr; // "tab_phone_auth"
    QLineEdit *m_editUser = nullptr;
    QLineEdit *m_editPwd = nullptr;
    QLineEdit *m_editPhone = nullptr;
    QLineEdit *m_editBindCode = nullptr;
    QLineEdit *m_editAuthCode = nullptr;
    QPushButton *m_btnLogin = nullptr;
    QPushButton *m_btnAuthLogin = nullptr;
    QPushButton *m_btnBind = nullptr;
    QPushButton *m_btnGetBindCode = nullptr;
    QPushButton *m_btnGetAuthCode = nullptr;
    QAbstractButton *m_chkRemember = nullptr;
    QAbstractButton *m_chkAutoLogin = nullptr;
    CLoginQRCodeUI *m_qrLogin = nullptr;
    CLoginQRCodeUI *m_qrAuth = nullptr;
    CLoginPlayGif *m_playGif = nullptr;
};
