#pragma once

#include "platform/im/ImTypes.h"
#include "platform/im/SqliteDb.h"
#include "platform/im/WalCheckpointer.h"

#include <optional>
#include <string>
#include <vector>

namespace kelo::im {

// The local message log of one account ("msglog.db" in its data folder) and its name-card cache. Messages
// are keyed by client message id (a second copy of a message is not stored) and indexed by conversation and
// time. Used from the IM thread only.
class MsgLogStore
{
public:
    bool open(const std::string &path);
    void close(); // commits first

    // Writes are grouped into one transaction until `commit` (the IM thread commits whenever it has nothing
    // else to do, and after kMaxPendingWrites writes); reads on this store see them at once.
    void commit();
    static constexpr int kMaxPendingWrites = 500;
    bool isOpen() const { return m_db.isOpen(); }

    // False when the id is already stored (a duplicate) or the row cannot be written.
    bool insert(const ImMessage &msg);
    // Stores many in one transaction; returns how many were new.
    int insertAll(const std::vector<ImMessage> &msgs);
    std::optional<ImMessage> find(const std::string &clientMsgId);

    // Newest first: messages older than the anchor (time 0 = from the newest). With an anchor message id the
    // page continues exactly behind that message, even among messages of the same time.
    std::vector<ImMessage> query(const std::string &sessionId, SessionType type, int limit, std::int64_t anchorTime,
                                 const std::string &anchorMsgId = {});

    // Newest first: the conversation's text messages containing `keyword` (as typed: "%" and "_" are plain).
    std::vector<ImMessage> searchText(const std::string &sessionId, SessionType type, const std::string &keyword,
                                      int limit);

    bool setStatus(const std::string &clientMsgId, int status);
    bool setSubStatus(const std::string &clientMsgId, int subStatus);
    bool setLocalExt(const std::string &clientMsgId, const std::string &localExt);
    bool setLocalPath(const std::string &clientMsgId, const std::string &path);
    bool setAttach(const std::string &clientMsgId, const std::string &attach);
    bool markSessionRead(const std::string &sessionId, SessionType type);
    int unreadCount(const std::string &sessionId, SessionType type);
    // Every conversation with unread chat messages (team notifications and tips do not count).
    std::vector<UnreadCount> unreadCounts();

    bool saveCard(const NameCard &card);
    std::optional<NameCard> card(const std::string &account);

private:
    void beginWrite();
    template<typename Value>
    bool update(const char *sql, const std::string &clientMsgId, const Value &value);

    SqliteDb m_db;
    WalCheckpointer m_checkpointer;
    int m_pendingWrites = 0;
};

} // namespace kelo::im
