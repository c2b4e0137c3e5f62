/*
 * Turns the settings window's controls into immediate writes to UserSettings and InstallSettings.
 * initWindow finds the named controls, shows the stored state, then wires the controls so each
 * change is stored at once. Showing stored values runs under QSignalBlocker, so loading never
 * writes them back, and showSwitches runs again whenever either settings object reports a change.
 * The folder picker and the proxy settings are process-wide statics set before a window opens.
 * Without proxy settings the proxy page is disabled; with them, Apply builds an http::Proxy from
 * the box and the fields.
 */
#include "main/CSystemSetWnd.h"

#include "download/DownloadFolder.h"
#include "download/InstallSettings.h"
#include "download/UserSettings.h"
#include "main/ProxySettings.h"
#include "platform/base/Log.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/SkinPalette.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QIntValidator>
#include <QLabel>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

// A function-local static, so the default picker exists on first use; setFolderPicker replaces it
// for every later window, because one value is shared by the process rather than held per window.
CSystemSetWnd::FolderPicker &folderPicker()
{
    // The default gives an empty string on cancel, which browse treats as no choice.
    static CSystemSetWnd::FolderPicker picker = [](QWidget *parent, const QString &current) {
        return QFileDialog::getExistingDirectory(parent, CSystemSetWnd::tr("选择文件夹:"), current,
                                                 QFileDialog::ShowDirsOnly);
    };
    return picker;
}

QPointer<kelo::ProxySettings> &proxySettings()
{
    // A QPointer, so if the ProxySettings object is destroyed the pointer reads null and the proxy
    // page behaves as if none had been set.
    static QPointer<kelo::ProxySettings> settings;
    return settings;
}

// The entries of the proxy box, in its order.
enum ProxyChoice { SystemProxy, NoProxy, HttpProxy, Socks5Proxy };

// The enum values double as combo box indices. Any non-Manual mode other than None shows as
// SystemProxy, and a Manual proxy of any kind other than Socks5 shows as HttpProxy.
ProxyChoice choiceOf(const kelo::http::Proxy &proxy)
{
    using Mode = kelo::http::Proxy::Mode;
    if (proxy.mode != Mode::Manual)
        return proxy.mode == Mode::None ? NoProxy : SystemProxy;
    return proxy.kind == kelo::http::Proxy::Kind::Socks5 ? Socks5Proxy : HttpProxy;
}

} // namespace

CSystemSetWnd::CSystemSetWnd(QWidget *owner)
    : SkinWindow(owner)
{
    // Closing through close_btn destroys the window, so each opening builds fresh controls and
    // connections.
    setAttribute(Qt::WA_DeleteOnClose);
}

void CSystemSetWnd::setProxySettings(kelo::ProxySettings *settings)
{
    proxySettings() = settings;
}

void CSystemSetWnd::setFolderPicker(FolderPicker picker)
{
    folderPicker() = std::move(picker);
}

// Example: "D:/dl" becomes "D:/dl/" and "D:\dl\" stays as it is. An empty folder stays empty, so a
// bare "/" is never produced.
QString CSystemSetWnd::withTrailingSeparator(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

void CSystemSetWnd::initWindow()
{
    setWindowIcon(QIcon(QStringLiteral(":/skin/img/Tray_104.png")));
    // Each find may return null when the layout lacks that control; the later uses test these
    // pointers before touching them.
    m_startup = find<QCheckBox>(QStringLiteral("opt_open_startup"));
    m_hide = find<QCheckBox>(QStringLiteral("opt_out_"));
    m_path = find<QLineEdit>(QStringLiteral("txt_down_path"));
    m_soundOn = find<QRadioButton>(QStringLiteral("opt_open_music"));
    m_soundOff = find<QRadioButton>(QStringLiteral("opt_close_music"));
    m_proxyMode = find<QComboBox>(QStringLiteral("combo_proxy"));
    m_proxyHost = find<QLineEdit>(QStringLiteral("edit_proxy_host"));
    m_proxyPort = find<QLineEdit>(QStringLiteral("edit_proxy_port"));
    m_proxyUser = find<QLineEdit>(QStringLiteral("edit_proxy_user"));
    m_proxyPassword = find<QLineEdit>(QStringLiteral("edit_proxy_pwd"));
    m_proxyTip = find<QLabel>(QStringLiteral("lab_proxy_tip"));
    m_downCount = find<QSpinBox>(QStringLiteral("spin_down_count"));
    m_downLimit = find<QSpinBox>(QStringLiteral("spin_down_limit"));
    m_resumeDown = find<QCheckBox>(QStringLiteral("opt_resume_down"));
    m_remind = find<QCheckBox>(QStringLiteral("opt_class_remind"));
    m_remindLead = find<QSpinBox>(QStringLiteral("spin_remind_minutes"));
    // Runs before the handlers below are connected, so the values set while loading cannot reach
    // the settings objects.
    loadState();
    showProxy();
    // Measured after loading, so the sections already hold their final contents.
    fitHeightToSections();
    kelo::ui::makeTabStops(this, {QStringLiteral("opt_open_startup"), QStringLiteral("opt_out_"), QStringLiteral("btn_browse"),
                                  QStringLiteral("opt_resume_down"), QStringLiteral("opt_open_music"),
                                  QStringLiteral("opt_close_music"), QStringLiteral("opt_class_remind"),
                                  QStringLiteral("btn_proxy_apply"), QStringLiteral("close_btn")});
    kelo::ui::nameByLabel(this, QStringLiteral("txt_down_path"), QStringLiteral("lab_path"));
    kelo::ui::nameByLabel(this, QStringLiteral("spin_down_count"), QStringLiteral("lab_down_count"));
    kelo::ui::nameByLabel(this, QStringLiteral("spin_down_limit"), QStringLiteral("lab_down_limit"));
    kelo::ui::nameByLabel(this, QStringLiteral("spin_remind_minutes"), QStringLiteral("lab_remind"));

    using kelo::ui::Notify;
    // Goes through setAutoStart, which may check the box back to the state of the real entry.
    on(Notify::SelectChanged, QStringLiteral("opt_open_startup"),
       [this](const kelo::ui::Notification &n) { setAutoStart(n.checked); });
    on(Notify::SelectChanged, QStringLiteral("opt_out_"),
       [](const kelo::ui::Notification &n) { kelo::UserSettings::instance().setHideOnClose(n.checked); });
    // Only the radio that became checked writes. The one unchecked by the same switch reports
    // false and is ignored, so one switch stores one value.
    on(Notify::SelectChanged, QStringLiteral("opt_open_music"), [](const kelo::ui::Notification &n) {
        if (n.checked)
            kelo::UserSettings::instance().setSoundOn(true);
    });
    on(Notify::SelectChanged, QStringLiteral("opt_close_music"), [](const kelo::ui::Notification &n) {
        if (n.checked)
            kelo::UserSettings::instance().setSoundOn(false);
    });
    // a change made elsewhere (the tray's sound item) shows here at once
    connect(&kelo::UserSettings::instance(), &kelo::UserSettings::changed, this, &CSystemSetWnd::showSwitches);
    // InstallSettings changes refresh the window too, so values written elsewhere, such as
    // autostart or the reminder settings, show here.
    connect(&kelo::InstallSettings::instance(), &kelo::InstallSettings::changed, this, &CSystemSetWnd::showSwitches);
    kelo::InstallSettings &install = kelo::InstallSettings::instance();
    // Each value step of a spin box is stored straight away through a Qt connection; showSwitches
    // blocks these signals while it sets values.
    if (m_downCount)
        connect(m_downCount, &QSpinBox::valueChanged, &install, &kelo::InstallSettings::setMaxDownloads);
    if (m_downLimit)
        connect(m_downLimit, &QSpinBox::valueChanged, &install, &kelo::InstallSettings::setSpeedLimitKBps);
    if (m_remindLead)
        connect(m_remindLead, &QSpinBox::valueChanged, &install, &kelo::InstallSettings::setReminderLeadMinutes);
    on(Notify::SelectChanged, QStringLiteral("opt_class_remind"),
       [](const kelo::ui::Notification &n) { kelo::InstallSettings::instance().setClassReminders(n.checked); });
    on(Notify::SelectChanged, QStringLiteral("opt_resume_down"),
       [](const kelo::ui::Notification &n) { kelo::InstallSettings::instance().setResumeDownloads(n.checked); });
    // One handler for each scheme radio, named "opt_scheme_" plus the choice's name. The same name
    // is stored and later used by showSwitches to find the radio to check.
    for (const auto choice : {kelo::ui::skin::SchemeChoice::System, kelo::ui::skin::SchemeChoice::Light,
                              kelo::ui::skin::SchemeChoice::Dark}) {
        on(Notify::SelectChanged, QStringLiteral("opt_scheme_") + kelo::ui::skin::choiceName(choice),
           [choice](const kelo::ui::Notification &n) {
               // Switching radios also reports the button that lost its check; ignoring it keeps
               // one store and one applyChoice per switch.
               if (!n.checked)
                   return;
               kelo::InstallSettings::instance().setColorScheme(kelo::ui::skin::choiceName(choice));
               kelo::ui::skin::applyChoice(choice);
           });
    }
    onClick(QStringLiteral("btn_browse"), [this] { browse(); });
    onClick(QStringLiteral("btn_proxy_apply"), [this] { applyProxy(); });
    onClick(QStringLiteral("close_btn"), [this] { close(); });
}

// The stored state, shown without the controls reporting it as changes.
void CSystemSetWnd::loadState()
{
    const QString folder = QString::fromStdString(kelo::DownloadFolder::CheckDownloadPath(true));
    if (m_path) {
        // Blocked so that putting the stored folder in the field is not reported as an edit.
        const QSignalBlocker blocker(m_path);
        m_path->setText(QDir::toNativeSeparators(folder));
    }
    showSwitches();
}

void CSystemSetWnd::showSwitches()
{
    const kelo::UserSettings &settings = kelo::UserSettings::instance();
    const kelo::InstallSettings &install = kelo::InstallSettings::instance();
    // The blockers live for the whole function, so the setChecked and setValue calls below emit
    // nothing. The spin box connections therefore do not write back into InstallSettings, which
    // may be what called this through changed.
    const QSignalBlocker startupBlocker(m_startup), hideBlocker(m_hide), onBlocker(m_soundOn), offBlocker(m_soundOff);
    const QSignalBlocker countBlocker(m_downCount), limitBlocker(m_downLimit), resumeBlocker(m_resumeDown);
    const QSignalBlocker remindBlocker(m_remind), leadBlocker(m_remindLead);
    if (m_remind)
        m_remind->setChecked(install.classReminders());
    if (m_remindLead) {
        m_remindLead->setValue(install.reminderLeadMinutes());
        // The lead time can be edited only while class reminders are stored as on.
        m_remindLead->setEnabled(install.classReminders());
    }
    if (m_downCount)
        m_downCount->setValue(install.maxDownloads());
    if (m_downLimit)
        m_downLimit->setValue(install.speedLimitKBps());
    if (m_resumeDown)
        m_resumeDown->setChecked(install.resumeDownloads());
    if (m_startup)
        m_startup->setChecked(install.autoStart()); // the entry itself, not a copy
    if (m_hide)
        m_hide->setChecked(settings.hideOnClose());
    if (m_soundOn && m_soundOff)
        (settings.soundOn() ? m_soundOn : m_soundOff)->setChecked(true);
    // The scheme radio is looked up by the stored name each time and blocked on its own. A stored
    // name with no matching radio finds nothing and leaves the radios as they are.
    if (auto *scheme = find<QRadioButton>(QStringLiteral("opt_scheme_") + install.colorScheme())) {
        const QSignalBlocker schemeBlocker(scheme);
        scheme->setChecked(true);
    }
}

// The box and the stored flag follow the entry as it is afterwards: one that cannot be written leaves the box
// unchecked and 0 stored.
void CSystemSetWnd::setAutoStart(bool on)
{
    kelo::InstallSettings &install = kelo::InstallSettings::instance();
    // On failure only a warning is logged; the entry is then read back, so the outcome below
    // follows what exists rather than what was asked.
    if (!install.setAutoStart(on, QCoreApplication::applicationFilePath()))
        KLOG_WARN << "autostart entry not " << (on ? "written" : "removed");
    // Example: checking the box when the entry cannot be written gives present false. That stores
    // false and unchecks the box under a blocker, so setAutoStart is not entered again.
    const bool present = install.autoStart();
    kelo::UserSettings::instance().setStartWithSession(present);
    if (m_startup && m_startup->isChecked() != present) {
        const QSignalBlocker blocker(m_startup);
        m_startup->setChecked(present);
    }
}

void CSystemSetWnd::browse()
{
    // The field shows native separators, so they are turned back into '/' before seeding the
    // picker.
    const QString current = m_path ? QDir::fromNativeSeparators(m_path->text()) : QString();
    const QString picked = folderPicker()(this, current);
    // An empty result means cancel, and the field and both stores stay untouched.
    if (picked.isEmpty())
        return;
    const QString folder = withTrailingSeparator(QDir::fromNativeSeparators(picked));
    if (m_path)
        m_path->setText(QDir::toNativeSeparators(folder));
    // Both settings objects receive the same string.
    kelo::InstallSettings::instance().setDownloadFolder(folder);
    kelo::UserSettings::instance().setDownloadFolder(folder);
}

// The sections' natural height follows the fonts the machine has: the window grows rather than cut the last fields.
void CSystemSetWnd::fitHeightToSections()
{
    QWidget *root = body();
    // Example: a body 400 high whose layout hints 430 gives grow 30, so the body is fixed at 430
    // and the window at its height plus 30. A hint at or below the body's height changes nothing,
    // so the window never shrinks.
    const int needed = root->layout() ? root->layout()->sizeHint().height() : 0;
    const int grow = needed - root->height();
    if (grow <= 0)
        return;
    root->setFixedHeight(needed);
    setFixedHeight(height() + grow);
}

void CSystemSetWnd::showProxy()
{
    // All six proxy controls must exist. Otherwise the page is left as the layout built it and
    // showProxyFields is never connected, since it uses these pointers without testing them.
    if (!m_proxyMode || !m_proxyHost || !m_proxyPort || !m_proxyUser || !m_proxyPassword || !m_proxyTip)
        return;
    // The order must match ProxyChoice, because indices convert directly to and from it.
    m_proxyMode->addItems({tr("使用系统代理"), tr("不使用代理"), tr("HTTP 代理"), tr("SOCKS5 代理")});
    // The port field accepts only 1 to 65535; the validator is parented to the field, so it is
    // deleted with it.
    m_proxyPort->setValidator(new QIntValidator(1, 65535, m_proxyPort));
    const kelo::ProxySettings *settings = proxySettings();
    // Without settings the items are still added, but the ver_proxy page is disabled as a whole.
    if (!settings) {
        if (auto *page = find<QWidget>(QStringLiteral("ver_proxy")))
            page->setEnabled(false);
        return;
    }
    const kelo::http::Proxy &proxy = settings->proxy();
    m_proxyMode->setCurrentIndex(choiceOf(proxy));
    m_proxyHost->setText(QString::fromStdString(proxy.host));
    // A port of 0 or below shows as an empty field rather than "0".
    m_proxyPort->setText(proxy.port > 0 ? QString::number(proxy.port) : QString());
    m_proxyUser->setText(QString::fromStdString(proxy.user));
    m_proxyPassword->setText(QString::fromStdString(proxy.password));
    showProxyFields();
    // Connected after the index is set, so loading runs showProxyFields once, through the direct
    // call above.
    connect(m_proxyMode, &QComboBox::currentIndexChanged, this, &CSystemSetWnd::showProxyFields);
}

void CSystemSetWnd::showProxyFields()
{
    // HttpProxy and Socks5Proxy are the last two entries, so an index of HttpProxy or above means
    // manual. The tip is cleared so a message from the last Apply does not outlive a change of
    // mode.
    const bool manual = m_proxyMode->currentIndex() >= HttpProxy;
    for (QLineEdit *field : {m_proxyHost, m_proxyPort, m_proxyUser, m_proxyPassword})
        field->setEnabled(manual);
    m_proxyTip->clear();
}

void CSystemSetWnd::applyProxy()
{
    kelo::ProxySettings *settings = proxySettings();
    if (!settings || !m_proxyMode)
        return;
    using kelo::http::Proxy;
    const int choice = m_proxyMode->currentIndex();
    Proxy proxy;
    // System and None carry only the mode; the host, port, user and password fields are read only
    // for a manual choice.
    proxy.mode = choice == SystemProxy ? Proxy::Mode::System : choice == NoProxy ? Proxy::Mode::None : Proxy::Mode::Manual;
    if (proxy.mode == Proxy::Mode::Manual) {
        proxy.kind = choice == Socks5Proxy ? Proxy::Kind::Socks5 : Proxy::Kind::Http;
        proxy.host = m_proxyHost->text().trimmed().toStdString();
        // toInt gives 0 for an empty or non-numeric field.
        proxy.port = m_proxyPort->text().toInt();
        proxy.user = m_proxyUser->text().trimmed().toStdString();
        // A password without a user is dropped.
        proxy.password = proxy.user.empty() ? std::string() : m_proxyPassword->text().toStdString();
        // A manual proxy that usable() refuses gets a tip and is not stored, so the stored proxy
        // stays unchanged.
        if (!proxy.usable()) {
            m_proxyTip->setText(tr("请填写代理服务器和端口"));
            return;
        }
    }
    settings->set(proxy);
    m_proxyTip->setText(tr("代理设置已生效"));
}
