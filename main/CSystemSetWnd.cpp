#include "main/CSystemSetWnd.h"

#include "download/DownloadFolder.h"
#include "download/InstallSettings.h"
#include "download/UserSettings.h"
#include "platform/base/Log.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

CSystemSetWnd::FolderPicker &folderPicker()
{
    static CSystemSetWnd::FolderPicker picker = [](QWidget *parent, const QString &current) {
        return QFileDialog::getExistingDirectory(parent, CSystemSetWnd::tr("选择文件夹:"), current,
                                                 QFileDialog::ShowDirsOnly);
    };
    return picker;
}

} // namespace

CSystemSetWnd::CSystemSetWnd(QWidget *owner)
    : SkinWindow(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

void CSystemSetWnd::setFolderPicker(FolderPicker picker)
{
    folderPicker() = std::move(picker);
}

QString CSystemSetWnd::withTrailingSeparator(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

void CSystemSetWnd::initWindow()
{
    setWindowIcon(QIcon(QStringLiteral(":/skin/img/Tray_104.png")));
    m_startup = find<QCheckBox>(QStringLiteral("opt_open_startup"));
    m_hide = find<QCheckBox>(QStringLiteral("opt_out_"));
    m_path = find<QLineEdit>(QStringLiteral("txt_down_path"));
    m_soundOn = find<QRadioButton>(QStringLiteral("opt_open_music"));
    m_soundOff = find<QRadioButton>(QStringLiteral("opt_close_music"));
    m_downCount = find<QSpinBox>(QStringLiteral("spin_down_count"));
    m_downLimit = find<QSpinBox>(QStringLiteral("spin_down_limit"));
    m_resumeDown = find<QCheckBox>(QStringLiteral("opt_resume_down"));
    loadState();

    using kelo::ui::Notify;
    on(Notify::SelectChanged, QStringLiteral("opt_open_startup"),
       [this](const kelo::ui::Notification &n) { setAutoStart(n.checked); });
    on(Notify::SelectChanged, QStringLiteral("opt_out_"),
       [](const kelo::ui::Notification &n) { kelo::UserSettings::instance().setHideOnClose(n.checked); });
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
    connect(&kelo::InstallSettings::instance(), &kelo::InstallSettings::changed, this, &CSystemSetWnd::showSwitches);
    kelo::InstallSettings &install = kelo::InstallSettings::instance();
    if (m_downCount)
        connect(m_downCount, &QSpinBox::valueChanged, &install, &kelo::InstallSettings::setMaxDownloads);
    if (m_downLimit)
        connect(m_downLimit, &QSpinBox::valueChanged, &install, &kelo::InstallSettings::setSpeedLimitKBps);
    on(Notify::SelectChanged, QStringLiteral("opt_resume_down"),
       [](const kelo::ui::Notification &n) { kelo::InstallSettings::instance().setResumeDownloads(n.checked); });
    onClick(QStringLiteral("btn_browse"), [this] { browse(); });
    onClick(QStringLiteral("close_btn"), [this] { close(); });
}

// The stored state, shown without the controls reporting it as changes.
void CSystemSetWnd::loadState()
{
    const QString folder = QString::fromStdString(kelo::DownloadFolder::CheckDownloadPath(true));
    if (m_path) {
        const QSignalBlocker blocker(m_path);
        m_path->setText(QDir::toNativeSeparators(folder));
    }
    showSwitches();
}

void CSystemSetWnd::showSwitches()
{
    const kelo::UserSettings &settings = kelo::UserSettings::instance();
    const kelo::InstallSettings &install = kelo::InstallSettings::instance();
    const QSignalBlocker startupBlocker(m_startup), hideBlocker(m_hide), onBlocker(m_soundOn), offBlocker(m_soundOff);
    const QSignalBlocker countBlocker(m_downCount), limitBlocker(m_downLimit), resumeBlocker(m_resumeDown);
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
}

// The box and the stored flag follow the entry as it is afterwards: one that cannot be written leaves the box
// unchecked and 0 stored.
void CSystemSetWnd::setAutoStart(bool on)
{
    kelo::InstallSettings &install = kelo::InstallSettings::instance();
    if (!install.setAutoStart(on, QCoreApplication::applicationFilePath()))
        KLOG_WARN << "autostart entry not " << (on ? "written" : "removed");
    const bool present = install.autoStart();
    kelo::UserSettings::instance().setStartWithSession(present);
    if (m_startup && m_startup->isChecked() != present) {
        const QSignalBlocker blocker(m_startup);
        m_startup->setChecked(present);
    }
}

void CSystemSetWnd::browse()
{
    const QString current = m_path ? QDir::fromNativeSeparators(m_path->text()) : QString();
    const QString picked = folderPicker()(this, current);
    if (picked.isEmpty())
        return;
    const QString folder = withTrailingSeparator(QDir::fromNativeSeparators(picked));
    if (m_path)
        m_path->setText(QDir::toNativeSeparators(folder));
    kelo::InstallSettings::instance().setDownloadFolder(folder);
    kelo::UserSettings::instance().setDownloadFolder(folder);
}
