#pragma once

#include <QString>
#include <QStringList>

namespace kelo {

class DeploySettings;
class DesktopOpener;

// The hand-off of a recorded lesson named on the command line. `arguments` are those after the program
// name. When there is exactly one and (with a pair of surrounding double quotes dropped, for a text longer
// than two characters) it names an existing file or folder, a "gr" or "ccr" lesson goes to its player and
// the answer is true: the process ends without starting the client, whatever the extension was. Otherwise
// the answer is false and start-up goes on.
bool handOffRecordedLesson(const QStringList &arguments, DesktopOpener &opener,
                           const DeploySettings &settings);
// The same for main()'s argc and argv, with the desktop's opener and the installed deployment settings; the
// players are found under the installed data folder whatever the working directory is.
bool handOffRecordedLesson(int argc, char *argv[]);

// Deletes every file directly inside the update folder; sub-folders stay, failures are ignored.
void emptyUpdateBox(const QString &folder);

} // namespace kelo
