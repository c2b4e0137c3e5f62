/*
 * Wraps one sqlite3_stmt, which is either prepared from SQL text or adopted from its owner's
 * cache. Parameters are bound, step() walks the rows that text() and int64() read, and run() steps
 * to the end. m_rc keeps the last SQLite result; once it holds an error, nothing is stepped again.
 */
#include "platform/sqlite/SqlStatement.h"

#include "platform/base/Log.h"

#include <sqlite3.h>

namespace kelo {

SqlStatement::SqlStatement(sqlite3 *db, const std::string &sql)
{
    // Text that holds no statement prepares to SQLITE_OK with a null handle, so ok() is false and
    // step() returns false.
    m_rc = db ? sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &m_stmt, nullptr) : SQLITE_MISUSE;
    if (m_rc != SQLITE_OK) {
        KLOG_ERROR << "prepare failed:[" << (db ? sqlite3_errmsg(db) : "no database") << "] sql:[" << sql << "]";
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
    }
}

SqlStatement::SqlStatement(sqlite3_stmt *cached)
    : m_stmt(cached)
    , m_rc(cached ? SQLITE_OK : SQLITE_MISUSE)
    , m_cached(true)
{
}

SqlStatement::~SqlStatement()
{
    if (!m_cached) {
        sqlite3_finalize(m_stmt);
    } else if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

SqlStatement &SqlStatement::bind(int index, const std::string &text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string may be bound.
    if (m_stmt)
        sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
    return *this;
}

SqlStatement &SqlStatement::bind(int index, std::int64_t value)
{
    if (m_stmt)
        sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

bool SqlStatement::step()
{
    if (!m_stmt || (m_rc != SQLITE_OK && m_rc != SQLITE_ROW && m_rc != SQLITE_DONE))
        return false; // failed before: not stepped again
    m_rc = sqlite3_step(m_stmt);
    if (m_rc != SQLITE_ROW && m_rc != SQLITE_DONE)
        KLOG_ERROR << "step failed:[" << sqlite3_errstr(m_rc) << "]";
    return m_rc == SQLITE_ROW;
}

bool SqlStatement::run()
{
    while (step()) { }
    // A SELECT run this way discards its rows; the result is true only when stepping ended at
    // SQLITE_DONE.
    return m_stmt && m_rc == SQLITE_DONE;
}

int SqlStatement::changes() const
{
    // Counted on the statement's connection, so it reflects the latest INSERT, UPDATE or DELETE
    // made through that connection.
    return m_stmt ? sqlite3_changes(sqlite3_db_handle(m_stmt)) : 0;
}

int SqlStatement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

std::string SqlStatement::text(int column) const
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    // A NULL column gives an empty string; the byte count keeps embedded zero bytes.
    return bytes ? std::string(bytes, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string();
}

std::int64_t SqlStatement::int64(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

} // namespace kelo
