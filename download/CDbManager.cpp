/*
 * Keeps one user's encrypted SQLite database of download tasks, settings and the resume list
 * behind a single mutex. Every public call goes through run(), which locks, opens the current
 * user's file if needed, runs its statements and closes the file again unless keep-open is set.
 * Opening keys the file and leaves one that cannot be read with its key untouched. It moves a file
 * that fails its integrity check aside and starts afresh, adds the columns an older task table
 * lacks and creates any missing tables. Trouble met while opening is noted once per file for
 * checkOpen to hand out.
 */
#include "download/CDbManager.h"

#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/sqlite/SqlStatement.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <utility>

namespace kelo {

namespace {

constexpr const char *kDownTable = "user_down";
constexpr const char *kSetTable = "system_set";
constexpr const char *kResumeTable = "down_resume"; // tasks that were running when the client ended

// Column order matters: readRecord reads by position, and the columns from scheduleSerialNum on
// are those that kLaterColumns adds to older tables, in the same order.
constexpr const char *kDownColumns
    = "uid VARCHAR PRIMARY KEY, fileName TEXT, fileUrl TEXT, filePath TEXT, currSize INTEGER, totleSize "
      "INTEGER, "
      "fileStatus INTEGER, fileTime TEXT, scheduleSerialNum TEXT, lectureSerialNum TEXT, "
      "currentScheduleId INTEGER, isStandardClass INTEGER, videoProvider INTEGER, liveDownId TEXT, "
      "down_curr_percent INTEGER";
constexpr const char *kSetColumns = "winStart INTEGER, winHide INTEGER, downPath TEXT, soundStart INTEGER, "
                                    "appVersion TEXT";

struct LaterColumn
{
    const char *name;
    const char *clause;
};

// Columns an older "user_down" may lack, in the order they are added.
constexpr std::array<LaterColumn, 7> kLaterColumns = {{
    {"scheduleSerialNum", " ADD COLUMN scheduleSerialNum TEXT"},
    {"lectureSerialNum", " ADD COLUMN lectureSerialNum TEXT"},
    {"currentScheduleId", " ADD COLUMN currentScheduleId INTEGER"},
    {"isStandardClass", " ADD COLUMN isStandardClass INTEGER"},
    {"videoProvider", " ADD COLUMN videoProvider INTEGER"},
    {"liveDownId", " ADD COLUMN liveDownId TEXT"},
    {"down_curr_percent", " ADD COLUMN down_curr_percent INTEGER"},
}};

// "system_set" columns by their place in the table
constexpr const char *kSettingColumns[] = {"winStart", "winHide", "downPath", "soundStart"};
// These serve both as indices into kSettingColumns and as column numbers in the SELECT * results,
// which works because SELECT * returns columns in table order.
constexpr int kWinStartColumn = 0;
constexpr int kWinHideColumn = 1;
constexpr int kDownPathColumn = 2;
constexpr int kSoundStartColumn = 3;

std::string selectAll(const char *table)
{
    return std::string("SELECT * FROM ") + table;
}

DownTaskRecord readRecord(const SqlStatement &row)
{
    DownTaskRecord r;
    r.uid = row.text(0);
    r.fileName = row.text(1);
    r.fileUrl = row.text(2);
    r.filePath = row.text(3);
    r.currSize = row.int64(4);
    r.totleSize = row.int64(5);
    r.fileStatus = std::int32_t(row.int64(6));
    r.fileTime = row.text(7);
    // An older table may lack the trailing columns, and those fields keep their defaults; with 10
    // columns, scheduleSerialNum and lectureSerialNum are read and the rest stay unset.
    const int columns = row.columnCount();
    if (columns > 8)
        r.scheduleSerialNum = row.text(8);
    if (columns > 9)
        r.lectureSerialNum = row.text(9);
    if (columns > 10)
        r.currentScheduleId = row.int64(10);
    if (columns > 11)
        r.isStandardClass = std::int32_t(row.int64(11));
    if (columns > 12)
        r.videoProvider = std::int32_t(row.int64(12));
    if (columns > 13)
        r.liveDownId = row.text(13);
    if (columns > 14)
        r.down_curr_percent = std::int32_t(row.int64(14));
    return r;
}

// A damaged database and its journal files move to "<file>.broken-<date and time>"; the new name, or empty.
QString moveAside(const QString &file)
{
    const QString aside
        = file + QStringLiteral(".broken-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // If the database itself cannot be renamed, nothing moves, and the empty result makes
    // openLocked give up.
    if (!QFile::rename(file, aside))
        return QString();
    // The journal files move with it, so SQLite does not pair a leftover journal with the new
    // database created at the old path.
    for (const char *companion : {"-journal", "-wal", "-shm"}) {
        if (QFileInfo::exists(file + QLatin1String(companion)))
            QFile::rename(file + QLatin1String(companion), aside + QLatin1String(companion));
    }
    return aside;
}

std::string withTrailingSlash(std::string path)
{
    // For example, "/home/u/dl" becomes "/home/u/dl/", while a path ending in a backslash and the
    // empty string stay as they are.
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path;
}

} // namespace

CDbManager &CDbManager::instance()
{
    static CDbManager manager;
    return manager;
}

CDbManager::~CDbManager()
{
    closeLocked();
}

void CDbManager::SetUserId(const std::string &userId)
{
    std::lock_guard lock(m_mutex);
    // The open handle belongs to the previous user's file, so it is closed, and the next call
    // opens the new user's file.
    if (userId != m_userId)
        closeLocked();
    m_userId = userId;
}

std::string CDbManager::userId() const
{
    std::lock_guard lock(m_mutex);
    return m_userId;
}

void CDbManager::setKeepOpen(bool keepOpen)
{
    std::lock_guard lock(m_mutex);
    m_keepOpen = keepOpen;
    // Turning keep-open off closes the file at once; turning it on takes effect at the next call,
    // which then leaves the handle open.
    if (!keepOpen)
        closeLocked();
}

QString CDbManager::databaseFile(const std::string &userId)
{
    const QString folder = Paths::userDataDir(QString::fromStdString(userId));
    // An empty folder from Paths gives an empty name, which openLocked treats as nothing to open,
    // with no problem noted.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("user_data.db");
}

template<typename T, typename Op> T CDbManager::run(T missing, Op &&op)
{
    // The lock is held across open, op and close, so statements from different threads never
    // interleave on m_db; when the file cannot be opened, `missing` is returned and op does not
    // run.
    std::lock_guard lock(m_mutex);
    if (!openLocked())
        return missing;
    T result = op();
    if (!m_keepOpen)
        closeLocked();
    return result;
}

bool CDbManager::createDb()
{
    // Opening already creates the file and its tables; the empty operation only reports whether
    // that worked.
    return run(false, [] { return true; });
}

CDbManager::OpenProblem CDbManager::checkOpen()
{
    std::lock_guard lock(m_mutex);
    openLocked();
    // Reading resets the stored problem, so each one is handed out once; after that, a call
    // returns a default-constructed OpenProblem until a new problem is noted.
    return std::exchange(m_problem, OpenProblem());
}

void CDbManager::noteProblemLocked(OpenProblem::Kind kind, const QString &file, const QString &movedTo)
{
    // The callers log only when m_problemFile differs, so each file is reported once; a Damaged
    // problem is always recorded, since it carries the name of its moved-aside copy.
    if (m_problemFile == file && kind != OpenProblem::Kind::Damaged)
        return;
    m_problemFile = file;
    m_problem = OpenProblem {kind, file, movedTo};
}

bool CDbManager::openLocked()
{
    const QString file = databaseFile(m_userId);
    // The handle is reused while the user's file name is unchanged and the file still exists; a
    // file deleted behind the open handle forces a reopen, which creates it anew.
    if (m_db && file == m_openFile && QFileInfo::exists(file))
        return true;
    closeLocked();
    if (file.isEmpty())
        return false;
    const QString folder = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(folder)) {
        // a file in its place, or a parent the user may not enter: the database cannot be read either
        if (m_problemFile != file)
            KLOG_ERROR << "cannot create the database folder:[" << folder << "]";
        noteProblemLocked(OpenProblem::Kind::Unreadable, file);
        return false;
    }
    // Without a pass phrase the file is never opened, so no unencrypted database is created in its
    // place.
    if (DeploySettings::current().dbPassphrase().empty()) {
        if (m_problemFile != file)
            KLOG_ERROR << "no database pass phrase is set: the user's database is not opened:[" << file << "]";
        noteProblemLocked(OpenProblem::Kind::NoKey, file);
        return false;
    }
    if (!openKeyedLocked(file))
        return false;
    // A failed check closes the handle before the rename, moves the file and its journals aside
    // and opens a fresh, empty database under the same name; the tables are created below.
    if (!intactLocked()) {
        closeLocked();
        const QString aside = moveAside(file);
        KLOG_ERROR << "the database failed its integrity check and was moved to:[" << aside << "]";
        noteProblemLocked(OpenProblem::Kind::Damaged, file, aside);
        if (aside.isEmpty() || !openKeyedLocked(file))
            return false;
    }
    m_openFile = file;
    // The rollback journal: the file stays one file that any reader with the key opens, also read-only.
    SqlStatement(m_db, "PRAGMA journal_mode=DELETE").run();
    SqlStatement(m_db, "PRAGMA synchronous=NORMAL").run();
    // Migration runs only on an existing task table; a new table gets every column from
    // createTablesLocked.
    if (tableExistsLocked(kDownTable))
        migrateLocked();
    createTablesLocked();
    return true;
}

bool CDbManager::openKeyedLocked(const QString &file)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    // SQLite usually leaves a handle even when opening fails, so closeLocked below releases it.
    if (sqlite3_open_v2(file.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        // a folder in its place, a file the user may not read: said like any other unreadable file
        if (m_problemFile != file)
            KLOG_ERROR << "the database cannot be opened, left untouched:[" << file << "] "
                       << (m_db ? sqlite3_errmsg(m_db) : "");
        noteProblemLocked(OpenProblem::Kind::Unreadable, file);
        closeLocked();
        return false;
    }
    if (!keyLocked(file)) {
        closeLocked();
        return false;
    }
    return true;
}

bool CDbManager::intactLocked()
{
    SqlStatement check(m_db, "PRAGMA quick_check");
    // quick_check returns the single row "ok" for a sound file and one row per problem otherwise.
    return check.step() && check.text(0) == "ok";
}

// wxSQLite3's AES-128 page codec in its original layout (the whole first page encrypted). A wrong key shows
// only when the first page is read, so the file is read once here: an unreadable file is left as it is.
bool CDbManager::keyLocked(const QString &file)
{
    const std::string pass = DeploySettings::current().dbPassphrase();
    const int cipher = sqlite3mc_cipher_index("aes128cbc");
    // Every step must succeed: the cipher index must be valid, and the cipher must be selected for
    // this connection and set to its legacy layout before sqlite3_key is called; any failure means
    // the codec cannot be used.
    if (cipher <= 0 || sqlite3mc_config(m_db, "cipher", cipher) != cipher
        || sqlite3mc_config_cipher(m_db, "aes128cbc", "legacy", 1) != 1
        || sqlite3_key(m_db, pass.data(), int(pass.size())) != SQLITE_OK) {
        KLOG_ERROR << "the database codec is not available:[" << file << "]";
        return false;
    }
    const int rc = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        return true;
    if (m_problemFile != file)
        KLOG_ERROR << "the database cannot be read with its key, left untouched:[" << file << "] rc:[" << rc
                   << "]";
    noteProblemLocked(OpenProblem::Kind::Unreadable, file);
    return false;
}

void CDbManager::closeLocked()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    // The name is cleared in every case so that openLocked's reuse check fails and the next call
    // reopens.
    m_db = nullptr;
    m_openFile.clear();
}

bool CDbManager::tableExistsLocked(const char *table)
{
    SqlStatement query(m_db, "SELECT name FROM sqlite_master WHERE type=? AND name=?");
    query.bind(1, std::string("table")).bind(2, std::string(table));
    return query.step();
}

void CDbManager::migrateLocked()
{
    std::vector<std::string> names;
    SqlStatement info(m_db, std::string("PRAGMA TABLE_INFO(") + kDownTable + ")");
    while (info.step())
        names.push_back(info.text(1));
    for (const LaterColumn &column : kLaterColumns) {
        if (std::find(names.begin(), names.end(), column.name) != names.end())
            continue;
        KLOG_INFO << "The Database Not Contains " << column.name << ". Alert It.";
        // Columns are added one at a time in kLaterColumns order, so the table ends with the same
        // column order a new table has.
        SqlStatement(m_db, std::string("ALTER TABLE ") + kDownTable + column.clause).run();
    }
}

void CDbManager::createTablesLocked()
{
    SqlStatement(m_db, std::string("CREATE TABLE IF NOT EXISTS ") + kDownTable + "(" + kDownColumns + ")")
        .run();
    if (!tableExistsLocked(kSetTable))
        SqlStatement(m_db, std::string("CREATE TABLE IF NOT EXISTS ") + kSetTable + "(" + kSetColumns + ")")
            .run();
    // Holds only uids; with uid as the primary key, each task appears once.
    SqlStatement(m_db, std::string("CREATE TABLE IF NOT EXISTS ") + kResumeTable + "(uid TEXT PRIMARY KEY)").run();
}

void CDbManager::saveSetting(int column, const std::string &text, std::int64_t flag)
{
    // The settings live in one row, read as rowid 1; the first save inserts it.
    run(true, [&] {
        const bool exists = SqlStatement(m_db, selectAll(kSetTable)).step();
        if (exists) {
            SqlStatement update(m_db,
                                std::string("UPDATE OR ROLLBACK ") + kSetTable + " SET "
                                    + kSettingColumns[column] + " =? where rowid=1");
            if (column == kDownPathColumn)
                update.bind(1, text);
            else
                update.bind(1, flag);
            return update.run();
        }
        SqlStatement insert(
            m_db,
            std::string("INSERT INTO ") + kSetTable
                + "(winStart, winHide, downPath, soundStart,appVersion) VALUES (?, ?, ?, ?,?);");
        // The first save also fills the other columns: flags start at 1 and downPath is empty. So
        // saving winHide=0 first stores winStart 1, winHide 0, downPath "" and soundStart 1, with
        // appVersion empty.
        for (int i = 0; i < 4; ++i) {
            if (i == kDownPathColumn)
                insert.bind(i + 1, column == i ? text : std::string());
            else
                insert.bind(i + 1, column == i ? flag : std::int64_t(1));
        }
        insert.bind(5, std::string());
        return insert.run();
    });
}

std::string CDbManager::readPath()
{
    return run(std::string(), [&] {
        SqlStatement query(m_db, selectAll(kSetTable) + " where rowid=1");
        // A missing settings row gives an empty path, as does a database that cannot be opened.
        return query.step() ? query.text(kDownPathColumn) : std::string();
    });
}

void CDbManager::SaveDownloadPath(const std::string &path)
{
    saveSetting(kDownPathColumn, path, 0);
    KLOG_VERB << "Set Download File Path in Database:[" << path << "]";
}

std::string CDbManager::GetDownloadPath()
{
    return withTrailingSlash(readPath());
}

bool CDbManager::readFlag(int column)
{
    return run(true, [&] {
        SqlStatement query(m_db, selectAll(kSetTable) + " where rowid=1");
        // A missing row reads as true, matching the 1 a first save gives the other flags; a
        // database that cannot be opened also reads as true.
        return query.step() ? query.int64(column) != 0 : true;
    });
}

void CDbManager::SaveWinStart(bool on)
{
    saveSetting(kWinStartColumn, std::string(), on ? 1 : 0);
}
bool CDbManager::GetWinStart()
{
    return readFlag(kWinStartColumn);
}
void CDbManager::SaveWinHide(bool on)
{
    saveSetting(kWinHideColumn, std::string(), on ? 1 : 0);
}
bool CDbManager::GetWinHide()
{
    return readFlag(kWinHideColumn);
}
void CDbManager::SaveSoundStart(bool on)
{
    saveSetting(kSoundStartColumn, std::string(), on ? 1 : 0);
}
bool CDbManager::GetSoundStart()
{
    return readFlag(kSoundStartColumn);
}

void CDbManager::SaveDownRecord(const DownTaskRecord &r)
{
    run(true, [&] {
        // A record is found by uid. An existing record gets only its progress and later fields
        // updated, while fileName, fileUrl, filePath and fileTime keep the values from its first
        // save.
        SqlStatement find(m_db, selectAll(kDownTable) + " where uid=?");
        find.bind(1, r.uid);
        if (find.step()) {
            SqlStatement update(m_db,
                                std::string("UPDATE OR ROLLBACK ") + kDownTable
                                    + " SET currSize=?, fileStatus=?, totleSize=?, scheduleSerialNum=?, "
                                      "lectureSerialNum=?, currentScheduleId=?, isStandardClass=?, "
                                      "videoProvider=?, liveDownId=?, down_curr_percent=? where uid=?");
            update.bind(1, r.currSize).bind(2, std::int64_t(r.fileStatus)).bind(3, r.totleSize);
            update.bind(4, r.scheduleSerialNum).bind(5, r.lectureSerialNum).bind(6, r.currentScheduleId);
            update.bind(7, std::int64_t(r.isStandardClass)).bind(8, std::int64_t(r.videoProvider));
            update.bind(9, r.liveDownId).bind(10, std::int64_t(r.down_curr_percent)).bind(11, r.uid);
            return update.run();
        }
        SqlStatement insert(
            m_db,
            std::string("INSERT INTO ") + kDownTable
                + "(uid, fileName, fileUrl, filePath, currSize, totleSize, fileStatus,fileTime,"
                  "scheduleSerialNum,lectureSerialNum,currentScheduleId,isStandardClass,"
                  "videoProvider,liveDownId,down_curr_percent) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                  "?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, r.uid).bind(2, r.fileName).bind(3, r.fileUrl).bind(4, r.filePath);
        insert.bind(5, r.currSize)
            .bind(6, r.totleSize)
            .bind(7, std::int64_t(r.fileStatus))
            .bind(8, r.fileTime);
        insert.bind(9, r.scheduleSerialNum).bind(10, r.lectureSerialNum).bind(11, r.currentScheduleId);
        insert.bind(12, std::int64_t(r.isStandardClass)).bind(13, std::int64_t(r.videoProvider));
        insert.bind(14, r.liveDownId).bind(15, std::int64_t(r.down_curr_percent));
        return insert.run();
    });
}

std::vector<DownTaskRecord> CDbManager::readRecords(const std::string &sql,
                                                    const std::function<void(SqlStatement &)> &bind)
{
    return run(std::vector<DownTaskRecord>(), [&] {
        std::vector<DownTaskRecord> records;
        SqlStatement query(m_db, sql);
        bind(query);
        while (query.step())
            records.push_back(readRecord(query));
        return records;
    });
}

DownTaskRecord CDbManager::GetDownRecord(const std::string &uid)
{
    auto rows = readRecords(selectAll(kDownTable) + " where uid=?", [&](SqlStatement &q) { q.bind(1, uid); });
    return rows.empty() ? DownTaskRecord() : rows.front();
}

void CDbManager::DeleteDownRecord(const std::string &uid)
{
    run(true, [&] {
        SqlStatement remove(m_db, std::string("DELETE FROM ") + kDownTable + " WHERE uid =?");
        remove.bind(1, uid);
        return remove.run();
    });
}

void CDbManager::SaveResumeList(const std::vector<std::string> &uids)
{
    run(true, [&] {
        // One transaction: the old list is replaced as a whole, or left as it was if any statement
        // fails.
        SqlStatement(m_db, "BEGIN").run();
        bool ok = SqlStatement(m_db, std::string("DELETE FROM ") + kResumeTable).run();
        for (const std::string &uid : uids) {
            // INSERT OR IGNORE drops a repeated uid instead of failing the transaction, so
            // ["a","b","a"] stores a, then b.
            SqlStatement insert(m_db, std::string("INSERT OR IGNORE INTO ") + kResumeTable + "(uid) VALUES (?)");
            ok = insert.bind(1, uid).run() && ok;
        }
        SqlStatement(m_db, ok ? "COMMIT" : "ROLLBACK").run();
        return ok;
    });
}

std::vector<std::string> CDbManager::TakeResumeList()
{
    return run(std::vector<std::string>(), [&] {
        std::vector<std::string> uids;
        SqlStatement query(m_db, std::string("SELECT uid FROM ") + kResumeTable + " ORDER BY rowid");
        while (query.step())
            uids.push_back(query.text(0));
        // The list is emptied once read, so each resume list can be taken only once.
        SqlStatement(m_db, std::string("DELETE FROM ") + kResumeTable).run();
        return uids;
    });
}

std::vector<DownTaskRecord> CDbManager::GetDownloadedRecords(int page, int pageSize)
{
    // Uses LIMIT offset,count with offset page*pageSize, counting pages from 0: page 2 with size
    // 20 skips 40 rows and returns rows 41 to 60, highest rowid first; page is widened to 64 bits
    // before the multiplication.
    return readRecords(
        selectAll(kDownTable) + " where fileStatus=1 order by rowid desc limit ?,?",
        [&](SqlStatement &q) { q.bind(1, std::int64_t(page) * pageSize).bind(2, std::int64_t(pageSize)); });
}

std::vector<DownTaskRecord> CDbManager::GetDownloadingRecords()
{
    // Returns rows with fileStatus 0 or -1; the query sets no order.
    return readRecords(selectAll(kDownTable) + " where fileStatus=0 or fileStatus=-1", [](SqlStatement &) {});
}

std::vector<DownTaskRecord> CDbManager::SearchDownloadedRecords(const std::string &text, int offset, int limit)
{
    // The search text is bound and wrapped in % inside the SQL, so it matches as a substring; any
    // % or _ within it still acts as a LIKE wildcard.
    return readRecords(selectAll(kDownTable)
                           + " where fileStatus=1 and fileName like '%' || ? || '%' order by rowid desc limit ?,?",
                       [&](SqlStatement &q) {
                           q.bind(1, text).bind(2, std::int64_t(offset)).bind(3, std::int64_t(limit));
                       });
}

} // namespace kelo
