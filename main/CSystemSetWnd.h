#pragma once

#include "platform/ui/SkinWindow.h"

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace kelo {
class ProxySettings;
namespace http {
struct Proxy;
}
} // namespace kelo

// "系统设置": start with the desktop session, hide instead of quitting, the download folder, the download
// queue (transfers at once, the speed limit of all downloads, resuming at the next sign-in), the sound switch
// and the network proxy (system / none / HTTP / SOCKS5 with server, port, user and password, applied with
// "应用" to every new connection without a restart). Every change is stored at once through UserSettings (and InstallSettings for the autostart entry
// and the download folder); there is no OK or Cancel. The start box shows whether the autostart entry exists.
// Loading the stored state changes nothing; a change made elsewhere is shown at once.
class CSystemSetWnd : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    // Picks a folder: the chosen path, or empty when the user cancelled.
    using FolderPicker = std::function<QString(QWidget *parent, const QString &current)>;

    explicit CSystemSetWnd(QWidget *owner = nullptr);

    // QFileDialog::getExistingDirectory titled "选择文件夹:" unless replaced (tests).
    static void setFolderPicker(FolderPicker picker);
    // The folder as stored: a trailing "/" added unless it ends in "/" or "\".
    static QString withTrailingSeparator(const QString &folder);
    // The client's proxy settings the proxy page shows and changes; without them the page is disabled.
    static void setProxySettings(kelo::ProxySettings *settings);

protected:
    QString layoutName() const override { return QStringLiteral("SystemSet_Wnd"); }
    void initWindow() override;

private:
    void loadState();
    void showSwitches(); // the boxes and the sound switch, also when changed elsewhere
    void setAutoStart(bool on);
    void browse();
    void showProxy();
    void fitHeightToSections();
    void showProxyFields(); // the server fields are for a manual proxy only
    void applyProxy();

    QCheckBox *m_startup = nullptr;
    QCheckBox *m_hide = nullptr;
    QLineEdit *m_path = nullptr;
    QRadioButton *m_soundOn = nullptr;
    QRadioButton *m_soundOff = nullptr;
    QComboBox *m_proxyMode = nullptr;
    QLineEdit *m_proxyHost = nullptr;
    QLineEdit *m_proxyPort = nullptr;
    QLineEdit *m_proxyUser = nullptr;
    QLineEdit *m_proxyPassword = nullptr;
    QLabel *m_proxyTip = nullptr;
    QSpinBox *m_downCount = nullptr;
    QSpinBox *m_downLimit = nullptr;
    QCheckBox *m_resumeDown = nullptr;
    QCheckBox *m_remind = nullptr;
    QSpinBox *m_remindLead = nullptr;
};
