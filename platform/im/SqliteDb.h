#pragma once

#include "platform/sqlite/SqlStatement.h"

#include <cstdint>
#include <map>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kelo::im {

// A small owner of one SQLite connection and its statements: every value is bound, never spliced.
class SqliteDb
{
public:
    using Statement = SqlStatement;

    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb &) = delete;
    SqliteDb &operator=(const SqliteDb &) = delete;

    bool open(const std::string &path); // creates the file; WAL journal
    void close();
    bool isOpen() const { return m_db != nullptr; }
    bool exec(const char *sql);
    int changes() const;
    Statement prepare(const char *sql) { return Statement(m_db, sql); }
    // The same statement, prepared once per connection: for the statements that run for every message.
    Statement cached(const std::string &sql);

private:
    sqlite3 *m_db = nullptr;
    std::map<std::string, sqlite3_stmt *> m_cache;
};

} // namespace kelo::im
