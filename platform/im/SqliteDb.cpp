/*
 * Wraps one SQLite connection: open sets WAL mode and a busy timeout, exec runs whole SQL text,
 * and cached keeps one prepared statement per SQL string until close finalizes them all before
 * closing the connection.
 */
#include "platform/im/SqliteDb.h"

#include "platform/base/Log.h"

#include <sqlite3.h>

namespace kelo::im {

SqliteDb::~SqliteDb() { close(); }

bool SqliteDb::open(const std::string &path)
{
    close();
    // SQLITE_OPEN_FULLMUTEX serialises calls on the connection across threads.
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr)
        != SQLITE_OK) {
        KLOG_ERROR << "cannot open database:[" << path << "] " << sqlite3_errmsg(m_db);
        // sqlite3_open_v2 can hand back a handle even when it fails; close releases it and resets
        // m_db.
        close();
        return false;
    }
    // A statement that meets a locked database retries for up to 2000 ms before it reports busy.
    sqlite3_busy_timeout(m_db, 2000);
    return exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
}

SqliteDb::Statement SqliteDb::cached(const std::string &sql)
{
    auto found = m_cache.find(sql);
    if (found != m_cache.end())
        return Statement(found->second);
    sqlite3_stmt *stmt = nullptr;
    if (!m_db || sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) {
        KLOG_ERROR << "prepare failed:[" << (m_db ? sqlite3_errmsg(m_db) : "no database") << "]";
        return Statement(static_cast<sqlite3_stmt *>(nullptr));
    }
    // Only successful prepares are cached, so an SQL string that fails is prepared again on every
    // call.
    m_cache.emplace(sql, stmt);
    return Statement(stmt);
}

void SqliteDb::close()
{
    for (auto &[sql, stmt] : m_cache)
        sqlite3_finalize(stmt);
    m_cache.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
}

bool SqliteDb::exec(const char *sql)
{
    char *message = nullptr;
    if (!m_db || sqlite3_exec(m_db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        KLOG_ERROR << "exec failed:[" << (message ? message : "no database") << "]";
        sqlite3_free(message);
        return false;
    }
    return true;
}

int SqliteDb::changes() const { return m_db ? sqlite3_changes(m_db) : 0; }

} // namespace kelo::im
