#pragma once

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
    class Statement
    {
    public:
        Statement(sqlite3 *db, const char *sql);
        explicit Statement(sqlite3_stmt *cached); // reset, not finalised, when done
        ~Statement();
        Statement(const Statement &) = delete;
        Statement &operator=(const Statement &) = delete;

        bool ok() const { return m_stmt != nullptr; }
        Statement &bind(int index, const std::string &text);
        Statement &bind(int index, std::int64_t value);
        Statement &bind(int index, int value) { return bind(index, std::int64_t(value)); }
        bool step();   // true while a row is there
        bool run();    // runs to the end; false on an error
        std::string text(int column) const;
        std::int64_t int64(int column) const;
        int integer(int column) const { return int(int64(column)); }

    private:
        sqlite3_stmt *m_stmt = nullptr;
        bool m_failed = false;
        bool m_cached = false;
    };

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
