/*
 * Start-up steps that run before any window: handing a lesson file named alone on the command line
 * to its player, and emptying the update folder.
 */
#include "app/StartUp.h"

#include "app/ClientRuntime.h"
#include "platform/base/DeploySettings.h"
#include "platform/desktop/DesktopOpener.h"
#include "service/CSessionManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kelo {

namespace {

QString withoutSurroundingQuotes(const QString &text)
{
    // Needs more than two characters, so a bare "\"\"" or single quote stays as it is; "\"a.gr\""
    // becomes a.gr.
    if (text.size() > 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    return text;
}

} // namespace

bool handOffRecordedLesson(const QStringList &arguments, DesktopOpener &opener,
                           const DeploySettings &settings)
{
    // Any second argument, an option included, means start-up goes on.
    if (arguments.size() != 1)
        return false;
    const QString path = withoutSurroundingQuotes(arguments.front());
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    startRecordingPlayer(opener, settings, path);
    return true;
}

bool handOffRecordedLesson(int argc, char *argv[])
{
    QStringList arguments;
    // Starts at 1 to skip the program name; arguments are decoded as file names.
    for (int i = 1; i < argc; ++i)
        arguments << QFile::decodeName(argv[i]);
    // the players may be named by the installed deployment file
    runtime::loadDeploySettings(QString());
    return handOffRecordedLesson(arguments, DesktopOpener::desktop(), DeploySettings::current());
}

void emptyUpdateBox(const QString &folder)
{
    const QDir dir(folder);
    // An empty name is refused before listing, since a QDir of an empty path is the working
    // directory and its files would be deleted.
    if (folder.isEmpty() || !dir.exists())
        return;
    const QFileInfoList files
        = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &file : files)
        QFile::remove(file.absoluteFilePath());
}

} // namespace kelo
