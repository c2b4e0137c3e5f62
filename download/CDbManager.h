#pragma once

#include "download/DownTaskRecord.h"

#include <QString>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace kelo {

class SqlStatement;

// The signed-in user's encrypted database "user_data.db": download tasks ("user_down") and the user's client
// settings ("system_set"). Every operation runs under one lock against the current user's file; without a
// user (or with an id that cannot name a folder) nothing is opened and every read gives its missing-row
// value.
class CDbManager
{
public:
    static CDbManager &instance();

    void SetUserId(const std::string &userId);
    std::string userId() const;

    // Keep the connection open between operations (it is reopened when the user or the file changes).
    void setKeepOpen(bool keepOpen);

    static QString databaseFile(const std::string &userId); // empty for an unsafe id

    bool createDb(); // opens, creates and migrates; true when the database is usable

    // What went wrong opening a user's database, for the user to be told once.
    struct OpenProblem
    {
        enum class Kind {
            None,
            NoKey, // the deployment has no pass phrase: nothing is opened (never a plain file)
            Unreadable, // the file cannot be read with the key: left as it is, nothing is opened
            Damaged, // the file failed its integrity check: moved aside, a fresh one was started
        };
        Kind kind = Kind::None;
        QString file; // the database file
        QString movedTo; // Damaged: where the old file is now
    };
    // Opens the signed-in user's database now and hands out the problem met opening it, once per file.
    OpenProblem checkOpen();

    void SaveDownloadPath(const std::string &path);
    std::string GetDownloadPath();
    void SaveWinStart(bool on);
    bool GetWinStart();
    void SaveWinHide(bool on);
    bool GetWinHide();
    void SaveSoundStart(bool on);
    bool GetSoundStart();

    void SaveDownRecord(const DownTaskRecord &record);
    DownTaskRecord GetDownRecord(const std::string &uid);
    void DeleteDownRecord(const std::string &uid);
    std::vector<DownTaskRecord> GetDownloadedRecords(int page, int pageSize);
    std::vector<DownTaskRecord> GetDownloadingRecords();
    // Every finished task whose name holds `text`, newest first; `limit` rows from `offset` (a negative limit: all).
    std::vector<DownTaskRecord> SearchDownloadedRecords(const std::string &text, int offset = 0, int limit = -1);

    // The tasks that were transferring or waiting when the client ended, in their order, to be resumed at the
    // next sign-in. Taking the list empties it.
    void SaveResumeList(const std::vector<std::string> &uids);
    std::vector<std::string> TakeResumeList();

    ~CDbManager();

private:
    CDbManager() = default;

    template<typename T, typename Op> T run(T missing, Op &&op);

    bool openLocked();
    bool openKeyedLocked(const QString &file);
    void closeLocked();
    bool keyLocked(const QString &file);
    bool intactLocked();
    void noteProblemLocked(OpenProblem::Kind kind, const QString &file, const QString &movedTo = {});
    void createTablesLocked();
    void migrateLocked();
    bool tableExistsLocked(const char *table);
    void saveSetting(int column, const std::string &text, std::int64_t flag);
    std::string readPath();
    bool readFlag(int column);
    std::vector<DownTaskRecord> readRecords(const std::string &sql,
                                            const std::function<void(SqlStatement &)> &bind);

    mutable std::mutex m_mutex;
    std::string m_userId;
    sqlite3 *m_db = nullptr;
    QString m_openFile;
    OpenProblem m_problem; // not yet handed out
    QString m_problemFile; // the file the last problem was noted for: each is noted (and logged) once
    bool m_keepOpen = true;
};

} // namespace kelo
