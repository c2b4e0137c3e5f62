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
    std::vector<DownTaskRecord> SearchDownloadedRecords(const std::string &text);

    ~CDbManager();

private:
    CDbManager() = default;

    template<typename T, typename Op> T run(T missing, Op &&op);

    bool openLocked();
    void closeLocked();
    bool keyLocked(const QString &file);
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
    QString m_unreadableFile; // reported once
    bool m_keepOpen = true;
};

} // namespace kelo
