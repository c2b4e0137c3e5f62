#include "main/CSystemSetWnd.h"

#include "download/CDbManager.h"
#include "download/CRegeditManager.h"
#include "download/DownloadFolder.h"
#include "platform/base/Log.h"
#include "service/CSessionManager.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>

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
    loadState();

    using kelo::ui::Notify;
    on(Notify::SelectChanged, QStringLiteral("opt_open_startup"),
       [this](const kelo::ui::Notification &n) { setAutoStart(n.checked); });
    on(Notify::SelectChanged, QStringLiteral("opt_out_"),
       [](const kelo::ui::Notification &n) { kelo::CDbManager::instance().SaveWinHide(n.checked); });
    const auto storeSound = [](bool on) {
        kelo::CDbManager::instance().SaveSoundStart(on);
        kelo::CSessionManager::instance().setSoundOn(on);
    };
    on(Notify::SelectChanged, QStringLiteral("opt_open_music"),
       [storeSound](const kelo::ui::Notification &n) {
           if (n.checked)
               storeSound(true);
       });
    on(Notify::SelectChanged, QStringLiteral("opt_close_music"),
       [storeSound](const kelo::ui::Notification &n) {
           if (n.checked)
               storeSound(false);
       });
    onClick(QStringLiteral("btn_browse"), [this] { browse(); });
    onClick(QStringLiteral("close_btn"), [this] { close(); });
}

// The stored state, shown without the controls reporting it as changes.
void CSystemSetWnd::loadState()
{
    kelo::CDbManager &db = kelo::CDbManager::instance();
    const bool soundOn = db.GetSoundStart();
    const QString folder = QString::fromStdString(kelo::DownloadFolder::CheckDownloadPath(true));
    const QSignalBlocker startupBlocker(m_startup), hideBlocker(m_hide), pathBlocker(m_path),
        onBlocker(m_soundOn), offBlocker(m_soundOff);
    if (m_startup)
        m_startup->setChecked(db.GetWinStart());
    if (m_hide)
        m_hide->setChecked(db.GetWinHide());
    if (m_path)
        m_path->setText(QDir::toNativeSeparators(folder));
    if (m_soundOn && m_soundOff)
        (soundOn ? m_soundOn : m_soundOff)->setChecked(true);
}

// A start entry that cannot be written leaves the box unchecked and 0 stored.
void CSystemSetWnd::setAutoStart(bool on)
{
    const bool done = kelo::CRegeditManager::SetAutoStart(on, QCoreApplication::applicationFilePath());
    if (!done)
        KLOG_WARN << "autostart entry not " << (on ? "written" : "removed");
    kelo::CDbManager::instance().SaveWinStart(on && done);
    if (on && !done && m_startup) {
        const QSignalBlocker blocker(m_startup);
        m_startup->setChecked(false);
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
    kelo::CRegeditManager::SetRegDownLoadValue(folder.toStdString());
    kelo::CDbManager::instance().SaveDownloadPath(folder.toStdString());
}
