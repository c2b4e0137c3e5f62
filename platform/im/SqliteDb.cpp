#include "platform/im/SqliteDb.h"

#include "platform/base/Log.h"

#include <sqlite3.h>

namespace kelo::im {

SqliteDb::Statement::Statement(sqlite3 *db, const char *sql)
{
    if (db && sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        KLOG_ERROR << "prepare failed:[" << sqlite3_errmsg(db) << "] sql:[" << sql << "]";
        m_stmt = nullptr;
    }
}

SqliteDb::Statement::Statement(sqlite3_stmt *cached)
    : m_stmt(cached)
    , m_cached(true)
{
}

SqliteDb::Statement::~Statement()
{
    if (!m_cached) {
        sqlite3_finalize(m_stmt);
    } else if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

SqliteDb::Statement &SqliteDb::Statement::bind(int index, const std::string &text)
{
    if (m_stmt)
        sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteDb::Statement &SqliteDb::Statement::bind(int index, std::int64_t value)
{
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

bool SqliteDb::Statement::step()
{
    if (!m_stmt || m_failed)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE) {
        m_failed = true;
        KLOG_ERROR << "step failed:[" << sqlite3_errstr(rc) << "]";
    }
    return false;
}

bool SqliteDb::Statement::run()
{
    while (step()) {
    }
    return m_stmt && !m_failed;
}

std::string SqliteDb::Statement::text(int column) const
{
    const auto *bytes = sqlite3_column_text(m_stmt, column);
    return bytes ? std::string(reinterpret_cast<const char *>(bytes), size_t(sqlite3_column_bytes(m_stmt, column)))
                 : std::string();
}

std::int64_t SqliteDb::Statement::int64(int column) const { return sqlite3_column_int64(m_stmt, column); }

SqliteDb::~SqliteDb() { close(); }

bool SqliteDb::open(const std::string &path)
{
    close();
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr)
        != SQLITE_OK) {
        KLOG_ERROR << "cannot open database:[" << path << "] " << sqlite3_errmsg(m_db);
        close();
        return false;
    }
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
