/*
 * Drives the sign-in window: password sign-in, two QR-code panels (sign-in and verification), an
 * SMS verification page, a mobile binding page and the remembered accounts. Each sign-on step goes
 * through sendStep. Its reply is routed into a StepOutcome inside the service's callback and then
 * posted to the UI thread for the step's continuation. applyOutcome keeps any new session id and
 * switches to the page the outcome asks for. The session id and the validation ticket pass between
 * steps in members, and the phone page's controls stay null until loadPage("page_phone") has run
 * pageLoaded.
 */
#include "login/CLoginWnd_UI.h"

#include "controls/CMessageBoxWnd.h"
#include "download/CRegeditManager.h"
#include "download/DownloadFolder.h"
#include "login/CLognComboxWnd.h"
#include "login/CLoginPlayGif.h"
#include "login/CLoginQRCodeUI.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/UiThread.h"
#include "platform/ui/Skin.h"
#include "platform/ui/SkinImage.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "service/Encoding.h"
#include "service/ServiceRequest.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>

using namespace kelo;
using login::ErrorLabel;
using login::SignOnStep;
using login::StepOutcome;

namespace {

QString frameOf(const QString &editName)
{
    // Only these five edits have a frame. Any other name gives an empty string, which also makes
    // onReturn ignore an Enter from that control.
    static const QHash<QString, QString> frames {
        {QStringLiteral("edit_user"), QStringLiteral("hor_user")},
        {QStringLiteral("edit_pwd"), QStringLiteral("hor_pwd")},
        {QStringLiteral("edit_phone_num"), QStringLiteral("hor_phone_num")},
        {QStringLiteral("edit_sms_code_bind"), QStringLiteral("hor_sms_code_bind")},
        {QStringLiteral("edit_auth_sms_code"), QStringLiteral("hor_auth_sms_code")}};
    return frames.value(editName);
}

std::string utf8(const QLineEdit *edit)
{
    // A missing edit reads as empty here and in trimmed below.
    return edit ? edit->text().toStdString() : std::string();
}

QString trimmed(const QLineEdit *edit)
{
    // Spaces are trimmed on the UTF-8 form, which is then turned back into a QString.
    return edit ? QString::fromStdString(trimSpaces(edit->text().toStdString())) : QString();
}

void setChecked(QAbstractButton *button, bool on)
{
    if (button)
        button->setChecked(on);
}

} // namespace

CLoginWnd_UI::CLoginWnd_UI(Hooks hooks, ISecretStore *secrets, QWidget *owner)
    : SkinWindow(owner)
    , m_hooks(std::move(hooks))
    , m_savedAccounts(CSessionManager::instance().settingsFile(), secrets)
{
    // All three countdowns step once a second. The two code timers share codeCountdownTick, each
    // with its own countdown and button.
    for (QTimer *timer : {&m_bindCodeTimer, &m_authCodeTimer, &m_redirectTimer})
        timer->setInterval(1000);
    connect(&m_bindCodeTimer, &QTimer::timeout, this,
            [this] { codeCountdownTick(m_bindCodeTimer, m_bindCountdown, m_btnGetBindCode, false); });
    connect(&m_authCodeTimer, &QTimer::timeout, this,
            [this] { codeCountdownTick(m_authCodeTimer, m_authCountdown, m_btnGetAuthCode, false); });
    connect(&m_redirectTimer, &QTimer::timeout, this, &CLoginWnd_UI::redirectTick);
    // One-shot, so each start calls reloginIm once.
    m_imRetryTimer.setSingleShot(true);
    connect(&m_imRetryTimer, &QTimer::timeout, this, &CLoginWnd_UI::reloginIm);
}

CLoginWnd_UI::~CLoginWnd_UI() = default;

QWidget *CLoginWnd_UI::createControl(const QString &tag, QWidget *parent)
{
    // both build their layouts when first shown or started
    if (tag == QLatin1String("LoginQRCodeUI"))
        return new CLoginQRCodeUI(parent);
    if (tag == QLatin1String("LoginPlayGif"))
        return new CLoginPlayGif(parent);
    return nullptr;
}

void CLoginWnd_UI::initWindow()
{
    setWindowIcon(QIcon(ui::skin::pixmap(QStringLiteral("logo.png"))));
    // Controls are found before wiring because the handlers read these members.
    findControls();
    wireControls();
    wireQrPanels();
    // The window opens in account mode. The page index and m_accountMode are set together, because
    // autoSignIn checks the flag.
    m_loginMode->setCurrentIndex(AccountMode);
    m_accountMode = true;
    prepareErrorLabels({ErrorLabel::Account, ErrorLabel::Message});
    // A tip is passed as rich only when it has colour tags; the other lines stay plain text.
    m_qrLogin->setTips(tr("打开 <c #0035D48F>青禾课堂APP</c>"), true, tr("在\"我的\"页面扫码登录"), false);
    m_qrAuth->setTips(tr("您的账号需要扫码验证"), false, tr("请打开<c #0035D48F>青禾课堂</c>在\"我的\"页面选择扫一扫"), true);
    loadSavedAccounts();
    // typing starts where the user types first: the password of a remembered account, else the account
    (m_accounts.isEmpty() ? m_editUser : m_editPwd)->setFocus();
}

void CLoginWnd_UI::pageLoaded(const QString &pageName)
{
    if (pageName == QLatin1String("page_phone")) {
        // The phone page's controls exist only once the page is loaded, so they are found and
        // wired here rather than in initWindow.
        findPhoneControls();
        wirePhoneControls();
    } else if (pageName == QLatin1String("page_scanned")) {
        if (auto *header = find<QWidget>(QStringLiteral("btn_login_header")))
            header->setProperty("bkimage", CUserManager::defaultImageName(CUserManager::DefaultImage::Avatar72));
    }
}

void CLoginWnd_UI::prepareErrorLabels(std::initializer_list<ErrorLabel> labels)
{
    for (ErrorLabel label : labels) {
        if (auto *widget = find<QLabel>(QString::fromLatin1(errorLabelName(label)))) {
            QSizePolicy policy = widget->sizePolicy();
            // Hidden labels keep their space, so showing or hiding a complaint does not move the
            // fields below it.
            policy.setRetainSizeWhenHidden(true);
            widget->setSizePolicy(policy);
        }
        // Every label starts hidden; a label the layout lacks is skipped by hideError.
        hideError(label);
    }
}

void CLoginWnd_UI::findControls()
{
    m_pages = find<QStackedWidget>(QStringLiteral("tab_Login_ui"));
    m_loginMode = find<QStackedWidget>(QStringLiteral("tab_login_mode"));
    m_editUser = find<QLineEdit>(QStringLiteral("edit_user"));
    m_editPwd = find<QLineEdit>(QStringLiteral("edit_pwd"));
    m_btnLogin = find<QPushButton>(QStringLiteral("btn_login"));
    m_chkRemember = find<QAbstractButton>(QStringLiteral("chk_rember"));
    m_chkAutoLogin = find<QAbstractButton>(QStringLiteral("chk_autologin"));
    m_qrLogin = find<CLoginQRCodeUI>(QStringLiteral("ui_qrcode_login"));
    m_qrAuth = find<CLoginQRCodeUI>(QStringLiteral("ui_qrcode_auth"));
    m_playGif = find<CLoginPlayGif>(QStringLiteral("ui_play_gif"));
}

void CLoginWnd_UI::findPhoneControls()
{
    m_phonePages = find<QStackedWidget>(QStringLiteral("tab_phone_auth"));
    m_editPhone = find<QLineEdit>(QStringLiteral("edit_phone_num"));
    m_editBindCode = find<QLineEdit>(QStringLiteral("edit_sms_code_bind"));
    m_editAuthCode = find<QLineEdit>(QStringLiteral("edit_auth_sms_code"));
    m_btnAuthLogin = find<QPushButton>(QStringLiteral("btn_auth_login"));
    m_btnBind = find<QPushButton>(QStringLiteral("btn_bind_phone"));
    m_btnGetBindCode = find<QPushButton>(QStringLiteral("btn_get_code_bind"));
    m_btnGetAuthCode = find<QPushButton>(QStringLiteral("btn_auth_get_code"));
}

void CLoginWnd_UI::wireControls()
{
    // The group makes the two mode buttons exclusive. The handlers react only to checking, because
    // unchecking the other button also reports.
    auto *modes = new QButtonGroup(this);
    modes->addButton(find<QAbstractButton>(QStringLiteral("opt_qrcode")));
    modes->addButton(find<QAbstractButton>(QStringLiteral("opt_account")));
    on(ui::Notify::SelectChanged, QStringLiteral("opt_qrcode"), [this](const ui::Notification &n) {
        if (n.checked)
            selectQrMode(true);
    });
    on(ui::Notify::SelectChanged, QStringLiteral("opt_account"), [this](const ui::Notification &n) {
        if (n.checked)
            selectQrMode(false);
    });
    on(ui::Notify::SelectChanged, QStringLiteral("chk_autologin"), [this](const ui::Notification &n) {
        // Keeps the rule that automatic sign-in implies a remembered password: checking auto-login
        // checks remember, and unchecking remember unchecks auto-login.
        if (n.checked)
            setChecked(m_chkRemember, true);
    });
    on(ui::Notify::SelectChanged, QStringLiteral("chk_rember"), [this](const ui::Notification &n) {
        if (!n.checked)
            setChecked(m_chkAutoLogin, false);
    });
    on(ui::Notify::TextChanged, QStringLiteral("edit_user"), [this](const ui::Notification &) { onUserNameEdited(); });
    on(ui::Notify::TextChanged, QStringLiteral("edit_pwd"), [this](const ui::Notification &) {
        updateClearButton(m_editPwd, find<QAbstractButton>(QStringLiteral("btn_pwd")));
    });
    on(ui::Notify::TextChanged, QStringLiteral("edit_phone_num"), [this](const ui::Notification &) {
        updateClearButton(m_editPhone, find<QAbstractButton>(QStringLiteral("btn_phone_num")));
    });
    // An empty name listens to every control; setEditLook ignores those without a frame.
    on(ui::Notify::SetFocus, QString(), [this](const ui::Notification &n) { setEditLook(n.sender, true); });
    on(ui::Notify::KillFocus, QString(), [this](const ui::Notification &n) { setEditLook(n.sender, false); });
    on(ui::Notify::Return, QString(), [this](const ui::Notification &n) { onReturn(n.name); });
    // The filter turns Tab in the user name into a jump to the password; see eventFilter.
    if (m_editUser)
        m_editUser->installEventFilter(this);
    hideComplaintsOnTyping({{m_editUser, ErrorLabel::Account}, {m_editPwd, ErrorLabel::Message}});
    // The password is still empty here, so its clear button starts hidden.
    updateClearButton(m_editPwd, find<QAbstractButton>(QStringLiteral("btn_pwd")));

    onClick(QStringLiteral("btn_pwd"), [this] {
        m_editPwd->clear();
        m_editPwd->setFocus();
    });
    onClick(QStringLiteral("btn_phone_num"), [this] {
        m_editPhone->clear();
        m_editPhone->setFocus();
    });
    onClick(QStringLiteral("btnclose"), [this] {
        if (m_hooks.quit)
            m_hooks.quit();
    });
    onClick(QStringLiteral("btn_regedit"), [] {
        CSessionManager::instance().SafeOpenUrl(QString::fromStdString(DeploySettings::current().registerPage()), true);
    });
    onClick(QStringLiteral("btn_forget"), [] {
        CSessionManager::instance().SafeOpenUrl(QString::fromStdString(DeploySettings::current().passwordPage()), true);
    });
    onClick(QStringLiteral("btn_localfile"), [this] { openLocalFiles(); });
    onClick(QStringLiteral("btn_users"), [this] { showUsersDropDown(); });
    onClick(QStringLiteral("btn_login"), [this] { passwordSignIn(); });
    onClick(QStringLiteral("btn_auth_get_code"), [this] { requestVerifyCode(); });
    onClick(QStringLiteral("btn_auth_login"), [this] { smsSignIn(); });
    onClick(QStringLiteral("btn_get_code_bind"), [this] { requestBindCode(); });
    onClick(QStringLiteral("btn_bind_phone"), [this] { bindMobile(); });
    onClick(QStringLiteral("Lab_change_user"), [this] { onQrCancelled(); });
    onClick(QStringLiteral("btn_phone_back"), [this] { leaveSubPage(); });
}

// The verification and binding pages, once built.
void CLoginWnd_UI::wirePhoneControls()
{
    // Tab in the mobile number goes to the bind code through the same filter.
    if (m_editPhone)
        m_editPhone->installEventFilter(this);
    hideComplaintsOnTyping(
        {{m_editPhone, ErrorLabel::Phone}, {m_editBindCode, ErrorLabel::Bind}, {m_editAuthCode, ErrorLabel::Auth}});
    updateClearButton(m_editPhone, find<QAbstractButton>(QStringLiteral("btn_phone_num")));
    prepareErrorLabels({ErrorLabel::Phone, ErrorLabel::Bind, ErrorLabel::Auth});
}

void CLoginWnd_UI::hideComplaintsOnTyping(std::initializer_list<std::pair<QLineEdit *, ErrorLabel>> complaints)
{
    // what was said about a field goes once the user types in it
    for (const auto &[edit, label] : complaints)
        if (edit)
            connect(edit, &QLineEdit::textEdited, this, [this, label = label] { hideError(label); });
}

// ---- saved accounts

void CLoginWnd_UI::loadSavedAccounts()
{
    // The first saved account is the one filled in; the drop-down lists them all.
    m_accounts = m_savedAccounts.load();
    setUsersLook(!m_accounts.isEmpty());
    // With no saved accounts, the edit stays empty and the drop-down button stays hidden.
    if (m_accounts.isEmpty())
        return;
    const SavedAccount &first = m_accounts.first();
    m_editUser->setText(first.userName);
    // Without a remembered password, neither box is checked and nothing is read from the secret
    // store.
    if (!first.rememberPwd)
        return;
    setChecked(m_chkRemember, true);
    if (first.autoLogin)
        setChecked(m_chkAutoLogin, true);
    // takeRelogin is asked only when the account signs in automatically, and the decision is made
    // before the secrets are read.
    const bool signIn = first.autoLogin && !m_savedAccounts.takeRelogin();
    // the secret store may first ask the user to unlock it: the window stays usable meanwhile
    m_savedAccounts.readSecrets(first, this, [this, signIn](const SavedAccount &account) {
        // The automatic sign-in happens only when the password was actually filled in; see
        // fillPassword.
        if (fillPassword(account) && signIn)
            autoSignIn(account);
    });
}

bool CLoginWnd_UI::fillPassword(const SavedAccount &account)
{
    // the user may have chosen another account or typed a password while the store was asked
    if (m_editUser->text() != account.userName || !m_editPwd->text().isEmpty())
        return false;
    m_editPwd->setText(account.password);
    return true;
}

void CLoginWnd_UI::autoSignIn(const SavedAccount &account)
{
    // Without a saved ticket, the password is still filled in, but the user signs in by hand.
    if (account.ticket.isEmpty()) {
        KLOG_INFO << "no saved ticket: no automatic sign-in";
        return;
    }
    if (!m_btnLogin->isEnabled() || m_pages->currentIndex() != SignInPage || !m_accountMode)
        return; // the user started a sign-in of their own meanwhile
    // The saved values take the place of what a password sign-in would have stored. getUserConfig
    // gets no record because no step produced one.
    m_userName = account.userName.toStdString();
    m_password = account.password.toStdString();
    m_ticket = account.ticket.toStdString();
    m_appKey = account.appKey.toStdString();
    m_token = account.token.toStdString();
    m_account = account.account.toStdString();
    // The disabled button marks a sign-in in progress, which also keeps confirmPage from starting
    // another.
    m_btnLogin->setEnabled(false);
    getUserConfig(std::nullopt);
}

void CLoginWnd_UI::setUsersLook(bool dropDown)
{
    auto *users = find<QAbstractButton>(QStringLiteral("btn_users"));
    if (!users)
        return;
    if (dropDown)
        ui::setButtonImages(users, {QStringLiteral("Login_com_user_nor.png"), QStringLiteral("Login_com_user_hot.png")});
    users->setVisible(dropDown); // without saved accounts the edit is plain
}

void CLoginWnd_UI::showUsersDropDown()
{
    // A drop-down that is already open is not opened twice, and with no saved accounts there is
    // nothing to show.
    if (m_accounts.isEmpty() || m_dropDown)
        return;
    auto *dropDown = new CLognComboxWnd(m_accounts, this);
    connect(dropDown, &CLognComboxWnd::accountChosen, this, [this](const SavedAccount &account) {
        m_btnLogin->setFocus();
        m_editUser->setText(account.userName);
        // Emptying the password lets fillPassword accept the chosen account's password. The boxes
        // are only ever checked here, never unchecked.
        m_editPwd->clear();
        if (account.rememberPwd)
            setChecked(m_chkRemember, true);
        if (account.autoLogin)
            setChecked(m_chkAutoLogin, true);
        m_savedAccounts.readSecrets(account, this, [this](const SavedAccount &filled) { fillPassword(filled); });
    });
    connect(dropDown, &CLognComboxWnd::accountDeleted, this, [this](const QString &userName) {
        m_savedAccounts.remove(userName);
        // The list is reloaded from storage, and the button is hidden once the last account is
        // gone.
        m_accounts = m_savedAccounts.load();
        setUsersLook(!m_accounts.isEmpty());
    });
    // the drop-down sits under the whole edit, of which the button is the end
    dropDown->placeUnder(find(QStringLiteral("hor_user")));
    dropDown->showWindow();
    m_dropDown = dropDown;
}

// ---- controls

void CLoginWnd_UI::onUserNameEdited()
{
    const login::CleanedName cleaned = login::removeAmpersands(m_editUser->text());
    // A negative caret means nothing was removed, so the text is left as typed.
    if (cleaned.caret < 0)
        return;
    // Blocking the edit's signals keeps the cleaned text from reporting another change and coming
    // back here.
    const QSignalBlocker blocker(m_editUser);
    m_editUser->setText(cleaned.text);
    // The caret goes where the cleaning put it, not to the end where setText would leave it.
    m_editUser->setCursorPosition(cleaned.caret);
}

void CLoginWnd_UI::updateClearButton(QLineEdit *edit, QAbstractButton *clear)
{
    if (!edit || !clear)
        return;
    ui::setButtonImages(clear, {QStringLiteral("Login_edit_x_nor.png"), QStringLiteral("Login_edit_x_hot.png")});
    clear->setVisible(!edit->text().isEmpty());
}

void CLoginWnd_UI::setEditLook(QWidget *edit, bool hot)
{
    const QString frameName = edit ? frameOf(edit->objectName()) : QString();
    QWidget *frame = frameName.isEmpty() ? nullptr : findOptional(frameName);
    if (!frame)
        return;
    frame->setProperty("hot", hot);
    // Re-polishing makes the style sheet see the changed "hot" property; otherwise the frame keeps
    // its old look.
    frame->style()->unpolish(frame);
    frame->style()->polish(frame);
}

bool CLoginWnd_UI::eventFilter(QObject *watched, QEvent *event)
{
    // Tab in the user name goes to the password (selected); in the mobile number to the code
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Tab) {
        QLineEdit *next = watched == m_editUser ? m_editPwd : watched == m_editPhone ? m_editBindCode : nullptr;
        if (next) {
            next->setFocus(Qt::TabFocusReason);
            if (next == m_editPwd)
                next->selectAll();
            // Returning true consumes the Tab, so the normal focus chain does not move focus
            // again.
            return true;
        }
    }
    // Any other key, and Tab in any other control, passes on to the base filter.
    return SkinWindow::eventFilter(watched, event);
}

void CLoginWnd_UI::keyPressEvent(QKeyEvent *event)
{
    // Escape leaves a sub-page and never closes the window (which would end the client); Enter confirms the
    // page. An edit reports its own Enter (the "return" notification), so it is not taken twice here.
    if (event->key() == Qt::Key_Escape) {
        // Escape is always taken here, on every page.
        leaveSubPage();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!qobject_cast<QLineEdit *>(focusWidget()))
            confirmPage();
        event->accept();
        return;
    }
    SkinWindow::keyPressEvent(event);
}

void CLoginWnd_UI::leaveSubPage()
{
    switch (m_pages->currentIndex()) {
    case PhonePages:
    case BoundPage:
        // Stopping the redirect keeps it from switching pages after the user has left.
        m_redirectTimer.stop();
        showAccountPage();
        return;
    case SignInPage:
        // In the QR verification and scanned modes, Escape counts as changing the user; the plain
        // QR and account modes have nothing to leave.
        if (m_loginMode->currentIndex() == QrAuthMode || m_loginMode->currentIndex() == ScannedMode)
            onQrCancelled(); // as "切换账号"
        return;
    default:
        return; // signing in: nothing to leave
    }
}

void CLoginWnd_UI::closeEvent(QCloseEvent *event)
{
    // closing the login window ends the client; once the main window is open, the main window decides
    SkinWindow::closeEvent(event);
    if (event->isAccepted() && !m_mainWindow && m_hooks.quit)
        m_hooks.quit();
}

void CLoginWnd_UI::openLocalFiles()
{
    // the folder the user chose; settled (the default one) only when none was ever chosen
    std::string chosen = CRegeditManager::GetRegDownLoadValue();
    if (chosen.empty())
        chosen = DownloadFolder::CheckDownloadPath(false);
    const QString folder = QString::fromStdString(chosen);
    // An empty choice, or a folder that no longer exists, gets a message instead of being opened.
    if (folder.isEmpty() || !QDir(folder).exists()) {
        CMessageBoxWnd::ShowMessageBox(false, tr("文件已删除或移动位置"), tr("确定"), this, 0);
        return;
    }
    CSessionManager::instance().openDocument(folder);
}

void CLoginWnd_UI::onReturn(const QString &editName)
{
    // the edits of a page are only seen on that page
    if (!frameOf(editName).isEmpty())
        confirmPage();
}

void CLoginWnd_UI::confirmPage()
{
    if (m_pages->currentIndex() == SignInPage && m_loginMode->currentIndex() == AccountMode) {
        // Each branch acts only while its button is enabled. The buttons are disabled while their
        // request is out, so Enter cannot send a step twice.
        if (m_btnLogin->isEnabled())
            passwordSignIn();
    } else if (m_pages->currentIndex() == PhonePages && m_phonePages->currentIndex() == VerificationPage) {
        if (m_btnAuthLogin->isEnabled())
            smsSignIn();
    } else if (m_pages->currentIndex() == PhonePages && m_phonePages->currentIndex() == BindingPage) {
        if (m_btnBind->isEnabled())
            bindMobile();
    }
}

// ---- pages

void CLoginWnd_UI::showAccountPage(const QString &error)
{
    m_pages->setCurrentIndex(SignInPage);
    // Checking the account option keeps the mode buttons in step with the page shown.
    setChecked(find<QAbstractButton>(QStringLiteral("opt_account")), true);
    m_loginMode->setCurrentIndex(AccountMode);
    m_accountMode = true;
    if (!error.isEmpty())
        showError(ErrorLabel::Message, error);
}

void CLoginWnd_UI::showSmsVerification()
{
    // The page is loaded before its members are used, because they are found when it loads.
    loadPage(QStringLiteral("page_phone"));
    // With reset, the countdown restarts but no value is shown: the timer stops and the button is
    // enabled with the text codeButtonText gives for no time left.
    codeCountdownTick(m_authCodeTimer, m_authCountdown, m_btnGetAuthCode, true);
    m_btnAuthLogin->setEnabled(true);
    m_editAuthCode->clear();
    hideError(ErrorLabel::Auth);
    m_pages->setCurrentIndex(PhonePages);
    m_phonePages->setCurrentIndex(VerificationPage);
}

void CLoginWnd_UI::showMobileBinding()
{
    loadPage(QStringLiteral("page_phone"));
    codeCountdownTick(m_bindCodeTimer, m_bindCountdown, m_btnGetBindCode, true);
    m_btnBind->setEnabled(true);
    m_editPhone->clear();
    m_pages->setCurrentIndex(PhonePages);
    m_phonePages->setCurrentIndex(BindingPage);
}

void CLoginWnd_UI::bindingSucceeded()
{
    m_pages->setCurrentIndex(BoundPage);
    // The tip shows the countdown's starting value at once, and each tick of the one-second timer
    // lowers it.
    m_redirectCountdown.reset();
    if (auto *tip = find<QLabel>(QStringLiteral("lab_tip_bind_succeed")))
        tip->setText(login::redirectText(m_redirectCountdown.value()));
    m_redirectTimer.start();
}

void CLoginWnd_UI::redirectTick()
{
    const std::optional<int> left = m_redirectCountdown.tick();
    if (left) {
        if (auto *tip = find<QLabel>(QStringLiteral("lab_tip_bind_succeed")))
            tip->setText(login::redirectText(*left));
        return;
    }
    // The countdown is over, so the window returns to the sign-in page.
    m_redirectTimer.stop();
    m_pages->setCurrentIndex(SignInPage);
}

void CLoginWnd_UI::codeCountdownTick(QTimer &timer, login::Countdown &countdown, QPushButton *button, bool reset)
{
    std::optional<int> left;
    if (reset)
        countdown.reset();
    else
        left = countdown.tick();
    // A tick with time left keeps the button disabled and shows the seconds; the tick that returns
    // nothing stops the timer and enables the button again.
    if (!left)
        timer.stop();
    if (button) {
        button->setEnabled(!left);
        button->setText(login::codeButtonText(left));
    }
}

// ---- sign-on steps

void CLoginWnd_UI::sendStep(SignOnStep step, const login::StepRequest &request,
                            std::function<void(const StepOutcome &)> then)
{
    QPointer<CLoginWnd_UI> self(this);
    service::send(service::signOnCall(request.path, request.params, request.timeoutMs,
                                      [self, step, then = std::move(then)](const http::HttpReply &reply) {
                                          // The reply is routed inside the service's callback, and
                                          // only the outcome is posted to the UI thread; the
                                          // guarded pointer drops it if the window has gone.
                                          StepOutcome outcome = login::routeReply(step, reply);
                                          postTo(self, [self, then, outcome] {
                                              if (self)
                                                  then(outcome);
                                          });
                                      }));
}

void CLoginWnd_UI::applyOutcome(const StepOutcome &outcome)
{
    // Steps that return no session id keep the one from an earlier step, which the SMS and binding
    // requests send.
    if (!outcome.sessionId.empty())
        m_sessionId = outcome.sessionId;
    switch (outcome.next) {
    case StepOutcome::Next::ShowError:
        showError(outcome.label, outcome.error);
        break;
    case StepOutcome::Next::SignedIn:
        getUserConfig(outcome.record);
        break;
    case StepOutcome::Next::SmsVerification:
        showSmsVerification();
        break;
    case StepOutcome::Next::MobileBinding:
        showMobileBinding();
        break;
    case StepOutcome::Next::QrVerification:
        showQrVerification();
        break;
    case StepOutcome::Next::CodeSent:
    case StepOutcome::Next::MobileValidated:
    case StepOutcome::Next::Bound:
        break; // the step's own continuation
    }
}

void CLoginWnd_UI::showError(ErrorLabel label, const QString &text)
{
    if (auto *widget = findOptional<QLabel>(QString::fromLatin1(login::errorLabelName(label)))) {
        // Plain text, so a message from a step's outcome is never read as markup.
        widget->setTextFormat(Qt::PlainText);
        widget->setText(text);
        widget->show();
    }
}

void CLoginWnd_UI::hideError(ErrorLabel label)
{
    if (auto *widget = findOptional<QLabel>(QString::fromLatin1(login::errorLabelName(label))))
        widget->hide();
}

void CLoginWnd_UI::passwordSignIn()
{
    // Both complaints are cleared first, so only the check that fails now is shown.
    hideError(ErrorLabel::Account);
    hideError(ErrorLabel::Message);
    if (m_editUser->text().isEmpty()) {
        showError(ErrorLabel::Account, tr("请输入用户名"));
        return;
    }
    if (m_editPwd->text().isEmpty()) {
        showError(ErrorLabel::Message, tr("请输入密码"));
        return;
    }
    m_btnLogin->setEnabled(false);
    // Kept in members, the same ones autoSignIn fills with saved values.
    m_userName = utf8(m_editUser);
    m_password = utf8(m_editPwd);
    sendStep(SignOnStep::PasswordSignIn, login::passwordSignInRequest(m_userName, m_password),
             [this](const StepOutcome &outcome) {
                 // The button comes back whatever the outcome, before applyOutcome may change the
                 // page.
                 m_btnLogin->setEnabled(true);
                 applyOutcome(outcome);
             });
}

void CLoginWnd_UI::requestVerifyCode()
{
    hideError(ErrorLabel::Auth);
    m_btnGetAuthCode->setEnabled(false); // one request per click until it is answered
    // Uses the session id that applyOutcome kept from an earlier step.
    sendStep(SignOnStep::VerifyCodeRequest, login::verifyCodeRequest(m_sessionId), [this](const StepOutcome &outcome) {
        codeRequestAnswered(m_authCodeTimer, m_authCountdown, m_btnGetAuthCode, outcome);
        applyOutcome(outcome);
    });
}

void CLoginWnd_UI::codeRequestAnswered(QTimer &timer, login::Countdown &countdown, QPushButton *button,
                                       const StepOutcome &outcome)
{
    // Any outcome but CodeSent lets the user ask again at once.
    if (outcome.next != StepOutcome::Next::CodeSent) {
        button->setEnabled(true);
        return;
    }
    codeCountdownTick(timer, countdown, button, true);
    // The reset above enabled the button, so it is disabled again; the ticks then show the
    // seconds.
    button->setEnabled(false);
    timer.start();
}

void CLoginWnd_UI::smsSignIn()
{
    hideError(ErrorLabel::Auth);
    const QString code = trimmed(m_editAuthCode);
    // The code is trimmed first, so a code of spaces alone counts as empty.
    if (code.isEmpty()) {
        showError(ErrorLabel::Auth, tr("请输入验证码"));
        return;
    }
    m_btnAuthLogin->setEnabled(false);
    sendStep(SignOnStep::SmsSignIn, login::smsSignInRequest(m_sessionId, code.toStdString()),
             [this](const StepOutcome &outcome) {
                 m_btnAuthLogin->setEnabled(true);
                 applyOutcome(outcome);
             });
}

void CLoginWnd_UI::requestBindCode()
{
    for (ErrorLabel label : {ErrorLabel::Phone, ErrorLabel::Bind}) {
        // Setting empty text before hiding erases what an earlier complaint said.
        showError(label, QString());
        hideError(label);
    }
    const QString mobile = trimmed(m_editPhone);
    if (const std::optional<QString> error = login::checkMobile(mobile)) {
        showError(ErrorLabel::Phone, *error);
        return;
    }
    // There is no ticket until this mobile number is validated again, so bindMobile tells
    // checkBindCode there is none.
    m_validationTicket.clear();
    m_btnGetBindCode->setEnabled(false); // until the code is sent or refused
    sendStep(SignOnStep::ValidateMobile, login::validateMobileRequest(mobile.toStdString()),
             [this](const StepOutcome &validated) {
                 // The outcome is applied first so a refusal shows its complaint. Only
                 // MobileValidated goes on to ask for the code, using the ticket it carried.
                 applyOutcome(validated);
                 if (validated.next != StepOutcome::Next::MobileValidated) {
                     m_btnGetBindCode->setEnabled(true);
                     return;
                 }
                 m_validationTicket = validated.validationTicket;
                 sendStep(SignOnStep::BindCodeRequest, login::bindCodeRequest(m_validationTicket),
                          [this](const StepOutcome &sent) {
                              codeRequestAnswered(m_bindCodeTimer, m_bindCountdown, m_btnGetBindCode, sent);
                              applyOutcome(sent);
                          });
             });
}

void CLoginWnd_UI::bindMobile()
{
    hideError(ErrorLabel::Bind);
    const QString code = trimmed(m_editBindCode);
    // checkBindCode also learns whether a validated mobile number is on hand.
    if (const std::optional<QString> error = login::checkBindCode(code, !m_validationTicket.empty())) {
        showError(ErrorLabel::Bind, *error);
        return;
    }
    m_btnBind->setEnabled(false);
    sendStep(SignOnStep::Bind, login::bindRequest(m_validationTicket, m_sessionId, code.toStdString()),
             [this](const StepOutcome &outcome) {
                 m_btnBind->setEnabled(true);
                 applyOutcome(outcome);
                 if (outcome.next != StepOutcome::Next::Bound)
                     return;
                 // Once bound, the fields and complaint are cleared and the ticket is dropped, so
                 // a later binding starts with a new validation.
                 hideError(ErrorLabel::Phone);
                 m_editPhone->clear();
                 m_editBindCode->clear();
                 bindingSucceeded();
                 m_validationTicket.clear();
             });
}
