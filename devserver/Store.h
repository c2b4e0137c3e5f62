#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace kelo::devserver {

// How a password sign-in of the account continues.
enum class SignInFlow { Direct, SmsCode, BindMobile, QrCode, Frozen };

struct DemoUser
{
    std::string account; // the name typed at sign-in
    std::string password;
    std::string userId;
    std::string nick;
    std::string picUrl;
    std::string sign;
    int skuCode = 0;
    SignInFlow flow = SignInFlow::Direct;
    std::string mobile;    // the bound mobile number, empty when none
    std::string imAccount; // empty: the account signs in without IM
    std::string variant;   // which demo data the user sees ("full", "novip", "offline", "noclass", "bench")
};

enum class TicketState { Valid, Expired, Unknown };

// The devserver's SQLite database: demo users, session tickets and the demo documents (one JSON object per
// class, course, material, notice, …, keyed by kind and owner). Thread-safe: every call takes one lock.
class Store
{
public:
    Store() = default;
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    bool open(const std::string &path, std::string *error);

    void putUser(const DemoUser &user);
    std::optional<DemoUser> userByAccount(const std::string &account) const;
    std::optional<DemoUser> userById(const std::string &userId) const;
    std::optional<DemoUser> userByMobile(const std::string &mobile) const;
    std::vector<DemoUser> users() const;

    std::string issueTicket(const std::string &userId, std::int64_t lifetimeSeconds);
    void putTicket(const std::string &ticket, const std::string &userId, std::int64_t expiresAt);
    TicketState ticketState(const std::string &ticket, std::string *userId) const;
    void revokeTicket(const std::string &ticket);
    int expireTickets(const std::string &userId);  // every ticket of the user; returns how many
    bool expireTicket(const std::string &ticket);
    std::string latestTicket(const std::string &userId) const; // the newest valid one, or empty

    // Demo documents. `replaceDocuments` swaps the whole set in one transaction.
    struct Document
    {
        std::string kind;
        std::string owner;
        std::int64_t order = 0;
        Json::Value data;
    };
    void replaceDocuments(const std::vector<Document> &documents);
    std::vector<Json::Value> documents(const std::string &kind, const std::string &owner) const;
    void prependDocument(const std::string &kind, const std::string &owner, const Json::Value &data); // first in order
    // The same list, parsed once and shared until the documents change (for the large lists).
    std::shared_ptr<const std::vector<Json::Value>> sharedDocuments(const std::string &kind, const std::string &owner) const;
    std::optional<Json::Value> document(const std::string &kind, const std::string &owner, std::int64_t order) const;

private:
    bool exec(const char *sql) const;
    std::optional<DemoUser> userWhere(const char *condition, const std::string &value) const;
    sqlite3 *m_db = nullptr;
    mutable std::mutex m_mutex;
    mutable std::mutex m_cacheMutex;
    mutable std::map<std::pair<std::string, std::string>, std::shared_ptr<const std::vector<Json::Value>>> m_cache;
};

} // namespace kelo::devserver
