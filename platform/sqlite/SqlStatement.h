#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kelo {

// One prepared SQLite statement with bound values (never spliced into the text). A statement that failed to
// prepare steps to nothing; failures are logged. A cached statement (prepared once per connection by its
// owner) is reset and cleared instead of finalised when done.
class SqlStatement
{
public:
    SqlStatement(sqlite3 *db, const std::string &sql);
    explicit SqlStatement(sqlite3_stmt *cached);
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    bool ok() const { return m_stmt != nullptr; }
    SqlStatement &bind(int index, const std::string &text);
    SqlStatement &bind(int index, std::int64_t value);
    SqlStatement &bind(int index, int value) { return bind(index, std::int64_t(value)); }
    // The next parameter after the last one bound this way (1, 2, …).
    template<typename T> SqlStatement &bindNext(const T &value) { return bind(++m_nextIndex, value); }

    bool step(); // true while a row is available
    bool run(); // runs to completion; true on success
    int resultCode() const { return m_rc; }
    int changes() const; // rows the last run changed

    int columnCount() const;
    std::string text(int column) const;
    std::int64_t int64(int column) const;
    int integer(int column) const { return int(int64(column)); }

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = 0;
    int m_nextIndex = 0;
    bool m_cached = false;
};

} // namespace kelo
