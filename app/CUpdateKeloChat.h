#pragma once

#include "app/UpdateCheck.h"
#include "platform/ui/SkinWindow.h"

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;

namespace kelo {
class DesktopOpener;
namespace update {
class InstallerDownload;
}
} // namespace kelo

// The update window: downloads the newer version's installer with its progress, checks its signature and
// starts it; the client then ends. A failed download gives way to the login window; an installer that is too
// short, unsigned or cannot start sends the user to the web site instead.
class CUpdateKeloChat : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void()> openLogin; // the download failed
        std::function<void()> quit;      // the update has ended the client's run
    };

    CUpdateKeloChat(kelo::update::UpdateTarget target, Hooks hooks, kelo::DesktopOpener &opener);
    ~CUpdateKeloChat() override;

    // Starts the download (the window is created first when needed).
    void startDownload();

protected:
    QString layoutName() const override { return QStringLiteral("App_Update"); }
    void initWindow() override;

private:
    void onProgress(int percent);
    void onFailed();
    void onFinished(const QString &path, bool verified);
    bool startInstaller(const QString &path);
    void sendToWebSite();

    kelo::update::UpdateTarget m_target;
    Hooks m_hooks;
    kelo::DesktopOpener &m_opener;
    std::unique_ptr<kelo::update::InstallerDownload> m_download;
    QProgressBar *m_bar = nullptr;
    QLabel *m_value = nullptr;
};
