#pragma once

#include <QString>
#include <QStringView>

#include <memory>

class QSettings;

namespace kelo {

// Every place the client reads or writes. Folder answers end in "/".
// KELO_HOME, when set, puts every writable location under one folder (config/, data/, state/, downloads/).
class Paths
{
public:
    static QString home();

    static QString configDir();     // kelo.ini, KeloLogConf.ini
    static QString stateDir();      // the per-user local data: Log/, dump/, updatebox/
    static QString dataDir();       // the generic data folder that holds KeloDataApp/

    static QString keloIniFile();
    static QString logConfFile();
    static QString defaultLogDir();
    static QString dumpDir();
    static QString updateBoxDir();

    static QString imDataRoot();                          // .../KeloDataApp/
    static QString userDataDir(const QString &account);   // .../KeloDataApp/<account>/, empty for an unsafe id

    static QString defaultDownloadDir();
    static QString fallbackDownloadDir();
    static QString autostartFile();

    // Read-only data installed beside the executable (res/, players, the default deployment file).
    // KELO_DATA_DIR overrides it (the build tree and the tests use that).
    static QString installedDataDir();
    static QString resDir();
    static QString defaultDeployFile();

    // The store that replaces the registry values of the client (download folder).
    static std::unique_ptr<QSettings> registry();

    // Creates the folder (and its missing parents) readable by the user alone, and makes an existing one so.
    static bool makePrivateDir(const QString &path);
    // The client's own folders (config, state, the IM data root) made private; before anything is written.
    static void makeOwnDirsPrivate();

    // An id that may name a folder or a database: [A-Za-z0-9_.@-]+ and not "." or "..".
    static bool isSafeId(QStringView id);
};

} // namespace kelo
