#pragma once

#include "platform/im/ImTypes.h"
#include "platform/im/MsgLogWriter.h"
#include "platform/im/SqliteDb.h"
#include "platform/im/WalCheckpointer.h"

#include <deque>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace kelo::im {

// The local message log of one account ("msglog.db" in its data folder) and its name-card cache. Messages
// are keyed by client message id (a second copy of a message is not stored) and indexed by conversation and
// time. Used from the IM thread only.
//
// The IM thread never writes to disk: writes go to MsgLogWriter's thread in order and are committed there.
// Whether a message is new is answered at once (from what is committed and what is still queued); a read
// waits until the writes queued before it are committed, so it sees them.
class MsgLogStore
{
public:
    bool open(const std::string &path);
    void close(); // commits first

    // Waits until every write so far is committed.
    void commit();
    bool isOpen() const { return m_db.isOpen(); }

    // False when the id is already stored (a duplicate) or the log is not open.
    bool insert(const ImMessage &msg);
    // Stores many and commits; returns how many were new.
    int insertAll(const std::vector<ImMessage> &msgs);
    std::optional<ImMessage> find(const std::string &clientMsgId);

    // Newest first: messages older than the anchor (time 0 = from the newest). With an anchor message id the
    // page continues exactly behind that message, even among messages of the same time.
    std::vector<ImMessage> query(const std::string &sessionId, SessionType type, int limit, std::int64_t anchorTime,
                                 const std::string &anchorMsgId = {});

    // Newest first: the conversation's text messages containing `keyword` (as typed: "%" and "_" are plain).
    std::vector<ImMessage> searchText(const std::string &sessionId, SessionType type, const std::string &keyword,
                                      int limit);

    // Queued without waiting: the layer's own bookkeeping of messages it has stored.
    void setStatus(const std::string &clientMsgId, int status);
    void setLocalPath(const std::string &clientMsgId, const std::string &path);
    void setAttach(const std::string &clientMsgId, const std::string &attach);
    // These wait for the write: false when no such message is stored.
    bool setSubStatus(const std::string &clientMsgId, int subStatus);
    bool setLocalExt(const std::string &clientMsgId, const std::string &localExt);
    bool markSessionRead(const std::string &sessionId, SessionType type);
    int unreadCount(const std::string &sessionId, SessionType type);
    // Every conversation with unread chat messages (team notifications and tips do not count).
    std::vector<UnreadCount> unreadCounts();

    void saveCard(const NameCard &card); // queued without waiting
    std::optional<NameCard> card(const std::string &account);

private:
    bool isStored(const std::string &clientMsgId);
    template<typename Value>
    static bool update(SqliteDb &db, const char *sql, const std::string &clientMsgId, const Value &value);

    SqliteDb m_db; // reads
    MsgLogWriter m_writer;
    WalCheckpointer m_checkpointer;
    // Ids of messages queued but perhaps not committed yet, with the number of their write.
    std::deque<std::pair<std::uint64_t, std::string>> m_queuedIds;
    std::unordered_set<std::string> m_queued;
};

} // namespace kelo::im
