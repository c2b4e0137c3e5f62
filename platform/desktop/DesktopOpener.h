#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace kelo {

// Hands pages and files to the desktop and starts other programs. The session utilities go through it so
// that tests can put a recording fake in its place.
class DesktopOpener
{
public:
    virtual ~DesktopOpener() = default;

    // Opens a web page in the user's browser, or a local file (QUrl::fromLocalFile) with its program.
    virtual bool openUrl(const QUrl &url) = 0;
    // Starts a program with an argument list (never a shell line), detached from this process.
    // On success `pid` receives its process id.
    virtual bool startDetached(const QString &program, const QStringList &arguments, qint64 *pid) = 0;

    // The implementation on QDesktopServices and QProcess.
    static DesktopOpener &desktop();
};

} // namespace kelo
