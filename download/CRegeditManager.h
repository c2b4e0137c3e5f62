#pragma once

#include <QString>

#include <string>

namespace kelo {

// The client's values outside the user's database: the download folder in the settings store, and the start
// with the desktop session (an XDG autostart entry).
class CRegeditManager
{
public:
    // "KeloDownLoad": the folder with a trailing "/" when it is not empty.
    static std::string GetRegDownLoadValue();
    static void SetRegDownLoadValue(const std::string &path);

    // On: writes the autostart entry, the installed desktop entry starting `executable` with "--autostart";
    // off: deletes it. False when it failed.
    static bool SetAutoStart(bool on, const QString &executable);
    static bool IsAutoStart();

    // The Exec= value that starts the program, quoted as desktop entries require.
    static QString DesktopExecValue(const QString &executable);
    // `desktopEntry` with its Exec= starting the absolute `executable` with "--autostart" (no file argument),
    // without TryExec= (the program named by Exec= is the check), and enabled for GNOME's session.
    static QString AutostartEntry(const QString &desktopEntry, const QString &executable);
};

} // namespace kelo
