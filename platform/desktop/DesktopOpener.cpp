/*
 * Supplies the desktop's DesktopOpener, which passes each request straight to QDesktopServices or
 * QProcess.
 */
#include "platform/desktop/DesktopOpener.h"

#include <QDesktopServices>
#include <QProcess>

namespace kelo {

namespace {

class SystemOpener final : public DesktopOpener
{
public:
    bool openUrl(const QUrl &url) override { return QDesktopServices::openUrl(url); }
    bool startDetached(const QString &program, const QStringList &arguments, qint64 *pid) override
    {
        return QProcess::startDetached(program, arguments, QString(), pid);
    }
};

} // namespace

DesktopOpener &DesktopOpener::desktop()
{
    // One instance for the process, made on the first call; callers get a reference and never own
    // it.
    static SystemOpener opener;
    return opener;
}

} // namespace kelo
