#pragma once

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace kelo {

// One prepared statement with bound values. A statement that failed to prepare steps to nothing.
class SqlStatement
{
public:
    SqlStatement(sqlite3 *db, const std::string &sql);
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    SqlStatement &bind(int index, const std::string &text);
    SqlStatement &bind(int index, std::int64_t value);

    bool next(); // true while a row is available
    bool exec(); // runs to completion; true on success
    int resultCode() const { return m_rc; }

    int columnCount() const;
    std::string text(int column) const;
    std::int64_t int64(int column) const;

private:
    sqlite3_stmt *m_stmt = nullptr;
    int m_rc = 0;
};

} // namespace kelo
