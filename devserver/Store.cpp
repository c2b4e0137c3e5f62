/*
 * Keeps the devserver's demo users, session tickets and JSON documents in one SQLite database.
 * open() must succeed before any other call, because every method uses m_db. Each public method
 * holds m_mutex around its own statements, so calls from several threads run one at a time;
 * document reads hold it only while copying the rows, and parse the JSON afterwards.
 * sharedDocuments adds a per-(kind, owner) cache guarded by m_cacheMutex on top of documents(),
 * and replaceDocuments and prependDocument drop cache entries after they write. Tickets store an
 * absolute expiry in Unix seconds, which is compared with the clock on each read.
 */
#include "devserver/Store.h"

#include "devserver/Crypto.h"
#include "platform/base/Json.h"
#include "platform/sqlite/SqlStatement.h"

#include <sqlite3.h>

#include <chrono>

namespace kelo::devserver {

namespace {

// Whole Unix seconds from the system clock; the issued and expires columns use this unit, so
// ticketState and latestTicket compare against it directly.
std::int64_t nowSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

using Statement = SqlStatement;

// Column order matches the CREATE TABLE in open(), which putUser's positional VALUES list relies
// on, and the indexes read by userFrom.
constexpr const char *kUserColumns
    = "account, password, userId, nick, picUrl, sign, skuCode, flow, mobile, imAccount, variant";

// Reads the current row of a statement that selected kUserColumns, by column index 0 to 10.
DemoUser userFrom(const Statement &s)
{
    DemoUser u;
    u.account = s.text(0);
    u.password = s.text(1);
    u.userId = s.text(2);
    u.nick = s.text(3);
    u.picUrl = s.text(4);
    u.sign = s.text(5);
    u.skuCode = int(s.int64(6));
    // flow is stored as the enum's integer value, so SmsCode is written as 1 and read back as
    // SignInFlow(1).
    u.flow = SignInFlow(s.int64(7));
    u.mobile = s.text(8);
    u.imAccount = s.text(9);
    u.variant = s.text(10);
    return u;
}

} // namespace

Store::~Store()
{
    // sqlite3_close does nothing for a null handle, so destroying a Store that was never opened
    // closes nothing.
    sqlite3_close(m_db);
}

bool Store::exec(const char *sql) const
{
    // No callback and no error string; the caller only learns success, and sqlite3_errmsg still
    // describes the last failure, which open() reports.
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// error must point to a string, because it is written without a check whenever opening or schema
// creation fails.
bool Store::open(const std::string &path, std::string *error)
{
    std::lock_guard lock(m_mutex);
    if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) {
        *error = "cannot open " + path;
        return false;
    }
    // The && chain stops at the first failing statement, so the message built below describes that
    // one; IF NOT EXISTS keeps existing data when an existing file is reopened.
    const bool ok = exec("PRAGMA journal_mode=WAL") && exec("PRAGMA synchronous=NORMAL")
        && exec("CREATE TABLE IF NOT EXISTS users (account TEXT PRIMARY KEY, password TEXT, userId TEXT UNIQUE, "
                "nick TEXT, picUrl TEXT, sign TEXT, skuCode INTEGER, flow INTEGER, mobile TEXT, imAccount TEXT, "
                "variant TEXT)")
        && exec("CREATE TABLE IF NOT EXISTS tickets (ticket TEXT PRIMARY KEY, userId TEXT, issued INTEGER, "
                "expires INTEGER)")
        && exec("CREATE TABLE IF NOT EXISTS documents (kind TEXT, owner TEXT, ord INTEGER, data TEXT)")
        && exec("CREATE INDEX IF NOT EXISTS documents_by_owner ON documents (kind, owner, ord)");
    if (!ok)
        *error = std::string("cannot create the tables: ") + sqlite3_errmsg(m_db);
    return ok;
}

void Store::putUser(const DemoUser &u)
{
    std::lock_guard lock(m_mutex);
    // INSERT OR REPLACE replaces the row with the same account; because userId is UNIQUE, a
    // different account holding the same userId is replaced as well.
    Statement(m_db, "INSERT OR REPLACE INTO users VALUES (?,?,?,?,?,?,?,?,?,?,?)")
        .bindNext(u.account)
        .bindNext(u.password)
        .bindNext(u.userId)
        .bindNext(u.nick)
        .bindNext(u.picUrl)
        .bindNext(u.sign)
        .bindNext(std::int64_t(u.skuCode))
        .bindNext(std::int64_t(u.flow))
        .bindNext(u.mobile)
        .bindNext(u.imAccount)
        .bindNext(u.variant)
        .run();
}

// condition is pasted into the SQL and must hold exactly one ? for value; only the first matching
// row is returned.
std::optional<DemoUser> Store::userWhere(const char *condition, const std::string &value) const
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, (std::string("SELECT ") + kUserColumns + " FROM users WHERE " + condition).c_str());
    if (s.bindNext(value).step())
        return userFrom(s);
    return std::nullopt;
}

std::optional<DemoUser> Store::userByAccount(const std::string &account) const
{
    return userWhere("account = ?", account);
}

std::optional<DemoUser> Store::userById(const std::string &userId) const
{
    return userWhere("userId = ?", userId);
}

std::optional<DemoUser> Store::userByMobile(const std::string &mobile) const
{
    // Accounts without a bound number store an empty mobile, so the extra clause keeps an empty
    // lookup from matching them.
    return userWhere("mobile = ? AND mobile <> ''", mobile);
}

std::vector<DemoUser> Store::users() const
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, (std::string("SELECT ") + kUserColumns + " FROM users ORDER BY account").c_str());
    std::vector<DemoUser> list;
    while (s.step())
        list.push_back(userFrom(s));
    return list;
}

std::string Store::issueTicket(const std::string &userId, std::int64_t lifetimeSeconds)
{
    // The expiry is absolute: a 3600 s lifetime issued at time 1000 is stored as 4600.
    const std::string ticket = crypto::token("TK", 16);
    putTicket(ticket, userId, nowSeconds() + lifetimeSeconds);
    return ticket;
}

void Store::putTicket(const std::string &ticket, const std::string &userId, std::int64_t expiresAt)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "INSERT OR REPLACE INTO tickets VALUES (?,?,?,?)")
        .bindNext(ticket)
        .bindNext(userId)
        .bindNext(nowSeconds())
        .bindNext(expiresAt)
        .run();
}

// Unknown when there is no row; otherwise userId is filled in even for an expired ticket, and
// expires equal to now already counts as Expired.
TicketState Store::ticketState(const std::string &ticket, std::string *userId) const
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT userId, expires FROM tickets WHERE ticket = ?");
    if (!s.bindNext(ticket).step())
        return TicketState::Unknown;
    if (userId)
        *userId = s.text(0);
    return s.int64(1) > nowSeconds() ? TicketState::Valid : TicketState::Expired;
}

void Store::revokeTicket(const std::string &ticket)
{
    std::lock_guard lock(m_mutex);
    Statement(m_db, "DELETE FROM tickets WHERE ticket = ?").bindNext(ticket).run();
}

int Store::expireTickets(const std::string &userId)
{
    std::lock_guard lock(m_mutex);
    // Only tickets that are still valid are set to one second in the past, so tickets that had
    // already expired are neither touched nor counted; the result is -1 when the statement fails.
    Statement s(m_db, "UPDATE tickets SET expires = ? WHERE userId = ? AND expires > ?");
    s.bindNext(nowSeconds() - 1).bindNext(userId).bindNext(nowSeconds() - 1);
    return s.run() ? s.changes() : -1;
}

bool Store::expireTicket(const std::string &ticket)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "UPDATE tickets SET expires = ? WHERE ticket = ?");
    // True only when the ticket row exists; an already expired ticket is rewritten and still
    // returns true.
    return s.bindNext(nowSeconds() - 1).bindNext(ticket).run() && s.changes() > 0;
}

std::string Store::latestTicket(const std::string &userId) const
{
    std::lock_guard lock(m_mutex);
    // Newest first by issue second; two tickets issued in the same second are ordered by rowid, so
    // the later insert wins.
    Statement s(m_db, "SELECT ticket FROM tickets WHERE userId = ? AND expires > ? ORDER BY issued DESC, rowid DESC");
    if (s.bindNext(userId).bindNext(nowSeconds()).step())
        return s.text(0);
    return {};
}

void Store::replaceDocuments(const std::vector<Document> &documents)
{
    std::lock_guard lock(m_mutex);
    // Running the delete and all inserts in one transaction commits them together; the cache is
    // cleared only after the commit, with m_mutex still held, always in the order m_mutex then
    // m_cacheMutex.
    exec("BEGIN");
    exec("DELETE FROM documents");
    for (const Document &d : documents)
        Statement(m_db, "INSERT INTO documents VALUES (?,?,?,?)")
            .bindNext(d.kind)
            .bindNext(d.owner)
            .bindNext(d.order)
            .bindNext(json::write(d.data))
            .run();
    exec("COMMIT");
    std::lock_guard cacheLock(m_cacheMutex);
    m_cache.clear();
}

std::shared_ptr<const std::vector<Json::Value>> Store::sharedDocuments(const std::string &kind, const std::string &owner) const
{
    {
        // The cache lock is released while the list is loaded, so concurrent misses can each read
        // the database; the last list stored stays in the cache.
        std::lock_guard lock(m_cacheMutex);
        if (auto it = m_cache.find({kind, owner}); it != m_cache.end())
            return it->second;
    }
    auto list = std::make_shared<const std::vector<Json::Value>>(documents(kind, owner));
    std::lock_guard lock(m_cacheMutex);
    m_cache[{kind, owner}] = list;
    return list;
}

void Store::prependDocument(const std::string &kind, const std::string &owner, const Json::Value &data)
{
    std::lock_guard lock(m_mutex);
    Statement s(m_db, "SELECT COALESCE(MIN(ord), 0) FROM documents WHERE kind = ? AND owner = ?");
    // For an empty group MIN is NULL and COALESCE gives 0, so the first document gets ord -1; with
    // ords 0, 1, 2 the new one gets -1 and sorts first.
    const std::int64_t first = s.bindNext(kind).bindNext(owner).step() ? s.int64(0) : 0;
    Statement(m_db, "INSERT INTO documents VALUES (?,?,?,?)").bindNext(kind).bindNext(owner).bindNext(first - 1).bindNext(json::write(data)).run();
    std::lock_guard cacheLock(m_cacheMutex);
    m_cache.erase({kind, owner});
}

std::vector<Json::Value> Store::documents(const std::string &kind, const std::string &owner) const
{
    std::vector<std::string> texts;
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "SELECT data FROM documents WHERE kind = ? AND owner = ? ORDER BY ord");
        s.bindNext(kind).bindNext(owner);
        while (s.step())
            texts.push_back(s.text(0));
    }
    std::vector<Json::Value> list;
    list.reserve(texts.size());
    for (const std::string &text : texts)
        list.push_back(json::parse(text).value_or(Json::Value()));
    return list;
}

std::optional<Json::Value> Store::document(const std::string &kind, const std::string &owner, std::int64_t order) const
{
    std::string text;
    {
        std::lock_guard lock(m_mutex);
        Statement s(m_db, "SELECT data FROM documents WHERE kind = ? AND owner = ? AND ord = ?");
        if (!s.bindNext(kind).bindNext(owner).bindNext(order).step())
            return std::nullopt;
        text = s.text(0);
    }
    // A missing row and text that cannot be parsed both give nullopt.
    return json::parse(text);
}

} // namespace kelo::devserver
