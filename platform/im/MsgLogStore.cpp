/*
 * Stores chat messages and name cards in SQLite through two paths: m_db reads on the caller's
 * thread, while every write is handed to MsgLogWriter, which runs it on its own thread and numbers
 * it. insert() answers at once whether an id is new by combining a database lookup with the ids
 * still queued. Those ids are kept in m_queuedIds by write number and pruned once the writer's
 * committed number passes them. Every read first calls commit(), so it sees the writes queued
 * before it. Automatic WAL checkpoints are turned off on the reading connection, and a
 * WalCheckpointer is started on the same path.
 */
#include "platform/im/MsgLogStore.h"

#include "platform/im/MessageCodec.h"

namespace kelo::im {

namespace {

// seq gives each row a stable insertion order, which breaks ties between messages of the same
// time. The partial index holds only rows with status 1, and SQLite uses it only when a query's
// condition matches status=1 literally.
constexpr const char *kSchema = R"(
CREATE TABLE IF NOT EXISTS msglog(
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    msg_id TEXT NOT NULL UNIQUE,
    session_id TEXT NOT NULL,
    session_type INTEGER NOT NULL,
    sender TEXT NOT NULL DEFAULT '',
    receiver TEXT NOT NULL DEFAULT '',
    time INTEGER NOT NULL,
    type INTEGER NOT NULL,
    status INTEGER NOT NULL,
    sub_status INTEGER NOT NULL DEFAULT 0,
    content TEXT NOT NULL DEFAULT '',
    attach TEXT NOT NULL DEFAULT '',
    server_ext TEXT NOT NULL DEFAULT '',
    local_ext TEXT NOT NULL DEFAULT '',
    push_payload TEXT NOT NULL DEFAULT '',
    local_path TEXT NOT NULL DEFAULT '',
    client_type INTEGER NOT NULL DEFAULT 0,
    from_service INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS msglog_session_time ON msglog(session_id, session_type, time, seq);
CREATE INDEX IF NOT EXISTS msglog_unread ON msglog(session_id, session_type) WHERE status=1;
CREATE TABLE IF NOT EXISTS name_card(account TEXT PRIMARY KEY, card TEXT NOT NULL);
)";

// This column order is shared by insertRow's placeholders and rowToMessage's indexes; all three
// must change together.
constexpr const char *kColumns = "msg_id, session_id, session_type, sender, receiver, time, type, status, "
                                 "sub_status, content, attach, server_ext, local_ext, push_payload, local_path, "
                                 "client_type, from_service";

ImMessage rowToMessage(const SqliteDb::Statement &row)
{
    ImMessage msg;
    msg.clientMsgId = row.text(0);
    msg.sessionId = row.text(1);
    // The session type is stored as an int: 1 reads back as Team, and any other value as P2P.
    msg.sessionType = row.integer(2) == 1 ? SessionType::Team : SessionType::P2P;
    msg.sender = row.text(3);
    msg.receiver = row.text(4);
    msg.time = row.int64(5);
    msg.type = row.integer(6);
    msg.status = row.integer(7);
    msg.subStatus = row.integer(8);
    msg.content = row.text(9);
    msg.attach = row.text(10);
    msg.serverExt = row.text(11);
    msg.localExt = row.text(12);
    msg.pushPayload = row.text(13);
    msg.localPath = row.text(14);
    msg.senderClientType = row.integer(15);
    msg.fromService = row.integer(16) != 0;
    return msg;
}

bool insertRow(SqliteDb &db, const ImMessage &msg)
{
    // With INSERT OR IGNORE and the UNIQUE msg_id, a duplicate becomes a no-op; changes()==1 then
    // tells a real insert from an ignored one.
    static const std::string sql = std::string("INSERT OR IGNORE INTO msglog(") + kColumns
        + ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    auto stmt = db.cached(sql);
    stmt.bind(1, msg.clientMsgId)
        .bind(2, msg.sessionId)
        .bind(3, int(msg.sessionType))
        .bind(4, msg.sender)
        .bind(5, msg.receiver)
        .bind(6, msg.time)
        .bind(7, msg.type)
        .bind(8, msg.status)
        .bind(9, msg.subStatus)
        .bind(10, msg.content)
        .bind(11, msg.attach)
        .bind(12, msg.serverExt)
        .bind(13, msg.localExt)
        .bind(14, msg.pushPayload)
        .bind(15, msg.localPath)
        .bind(16, msg.senderClientType)
        .bind(17, int(msg.fromService));
    return stmt.run() && db.changes() == 1;
}

} // namespace

bool MsgLogStore::open(const std::string &path)
{
    // Any earlier log is closed first, so reopening also drops the old queued-id bookkeeping.
    close();
    // Each step must succeed. A failure closes the reading connection, so isOpen() reports false,
    // and the checkpointer is started only once the writer has started.
    if (!m_db.open(path) || !m_db.exec(kSchema) || !m_db.exec("PRAGMA wal_autocheckpoint=0")
        || !m_writer.start(path)) {
        m_db.close();
        return false;
    }
    m_checkpointer.start(path);
    return true;
}

void MsgLogStore::close()
{
    // The writer and checkpointer stop before the reading connection closes; the queued-id sets
    // are emptied so that a reopened log starts without them.
    m_writer.stop();
    m_checkpointer.stop();
    m_db.close();
    m_queuedIds.clear();
    m_queued.clear();
}

void MsgLogStore::commit() { m_writer.flush(); }

bool MsgLogStore::isStored(const std::string &clientMsgId)
{
    // Ids whose writes are committed are in the file: the reading connection sees them from here on.
    const std::uint64_t committed = m_writer.committed();
    // The loop relies on write numbers rising in queue order. For example, with writes 3, 4 and 5
    // queued and committed() at 4, the ids of 3 and 4 are dropped and 5 stays in the set.
    while (!m_queuedIds.empty() && m_queuedIds.front().first <= committed) {
        m_queued.erase(m_queuedIds.front().second);
        m_queuedIds.pop_front();
    }
    // An id that is still queued counts as a duplicate, even though the reading connection cannot
    // see it yet.
    if (m_queued.count(clientMsgId))
        return true;
    auto stmt = m_db.cached("SELECT 1 FROM msglog WHERE msg_id=?");
    stmt.bind(1, clientMsgId);
    return stmt.step();
}

bool MsgLogStore::insert(const ImMessage &msg)
{
    if (!isOpen() || isStored(msg.clientMsgId))
        return false;
    // The message is copied into the task because the task runs later on the writer's thread; a
    // number of 0 means the writer took nothing.
    const std::uint64_t number = m_writer.post([msg](SqliteDb &db) { return insertRow(db, msg); });
    if (number == 0)
        return false;
    // Recorded only after the writer accepted the write, so a later copy of this id in the same
    // batch is refused before it reaches the database.
    m_queuedIds.emplace_back(number, msg.clientMsgId);
    m_queued.insert(msg.clientMsgId);
    return true;
}

int MsgLogStore::insertAll(const std::vector<ImMessage> &msgs)
{
    int stored = 0;
    for (const ImMessage &msg : msgs)
        stored += insert(msg) ? 1 : 0;
    // One commit covers the whole batch instead of one per message; the count includes only the
    // messages this call queued.
    commit();
    return stored;
}

std::optional<ImMessage> MsgLogStore::find(const std::string &clientMsgId)
{
    // Reads through m_db see only committed data, so pending writes are flushed first.
    commit();
    static const std::string sql = std::string("SELECT ") + kColumns + " FROM msglog WHERE msg_id=?";
    auto stmt = m_db.cached(sql);
    stmt.bind(1, clientMsgId);
    if (!stmt.step())
        return std::nullopt;
    return rowToMessage(stmt);
}

std::vector<ImMessage> MsgLogStore::query(const std::string &sessionId, SessionType type, int limit,
                                          std::int64_t anchorTime, const std::string &anchorMsgId)
{
    commit();
    // The anchor is the pair (time, seq): "older" means an earlier time, or the same time stored earlier.
    std::int64_t anchorSeq = 0; // without an anchor message: strictly older than the anchor time
    // An anchor id that is not stored leaves the given time with seq 0, meaning strictly older
    // than that time.
    if (!anchorMsgId.empty()) {
        auto anchor = m_db.prepare("SELECT time, seq FROM msglog WHERE msg_id=?");
        anchor.bind(1, anchorMsgId);
        if (anchor.step()) {
            anchorTime = anchor.int64(0);
            anchorSeq = anchor.int64(1);
        }
    }
    // No anchor time (0 or less) means starting from the newest: both bounds become INT64_MAX, so
    // every row passes.
    if (anchorTime <= 0) {
        anchorTime = INT64_MAX;
        anchorSeq = INT64_MAX;
    }
    // A row-value comparison: (time, seq) < (t, s) holds for an earlier time, or for an equal time
    // with a lower seq. For example, anchor (100, 7) returns (100, 6) and (99, 50), but not (100,
    // 7) itself.
    static const std::string sql = std::string("SELECT ") + kColumns
        + " FROM msglog WHERE session_id=?1 AND session_type=?2 AND (time, seq) < (?3, ?4)"
          " ORDER BY time DESC, seq DESC LIMIT ?5";
    auto stmt = m_db.cached(sql);
    stmt.bind(1, sessionId).bind(2, int(type)).bind(3, anchorTime).bind(4, anchorSeq).bind(5, limit);
    std::vector<ImMessage> page;
    while (stmt.step())
        page.push_back(rowToMessage(stmt));
    return page;
}

std::vector<ImMessage> MsgLogStore::searchText(const std::string &sessionId, SessionType type,
                                               const std::string &keyword, int limit)
{
    commit();
    // The conversation's rows through its (session, time) index, newest first; the text is matched literally.
    static const std::string sql = std::string("SELECT ") + kColumns
        + " FROM msglog WHERE session_id=?1 AND session_type=?2 AND type=?3"
          " AND content LIKE '%' || ?4 || '%' ESCAPE '\\' ORDER BY time DESC, seq DESC LIMIT ?5";
    // Escapes the LIKE wildcards and the escape character itself; for example, the keyword 50%_off
    // becomes 50\%\_off and is matched as typed.
    std::string escaped;
    for (const char c : keyword) {
        if (c == '%' || c == '_' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    auto stmt = m_db.cached(sql);
    // Only text messages are searched; SQLite's default LIKE ignores case for ASCII letters only.
    stmt.bind(1, sessionId).bind(2, int(type)).bind(3, int(kMsgText)).bind(4, escaped).bind(5, limit);
    std::vector<ImMessage> found;
    while (stmt.step())
        found.push_back(rowToMessage(stmt));
    return found;
}

template<typename Value>
bool MsgLogStore::update(SqliteDb &db, const char *sql, const std::string &clientMsgId, const Value &value)
{
    // The value is bound first because every caller's SQL has the form SET col=? WHERE msg_id=?;
    // changes()==1 makes a missing id return false.
    auto stmt = db.cached(sql);
    stmt.bind(1, value).bind(2, clientMsgId);
    return stmt.run() && db.changes() == 1;
}

void MsgLogStore::setStatus(const std::string &id, int status)
{
    // post() copies id and status into the lambda, since it runs later; nothing waits for its
    // result, so a missing id goes unreported.
    m_writer.post([=](SqliteDb &db) { return update(db, "UPDATE msglog SET status=? WHERE msg_id=?", id, status); });
}

void MsgLogStore::setLocalPath(const std::string &id, const std::string &path)
{
    m_writer.post([=](SqliteDb &db) { return update(db, "UPDATE msglog SET local_path=? WHERE msg_id=?", id, path); });
}

void MsgLogStore::setAttach(const std::string &id, const std::string &attach)
{
    m_writer.post([=](SqliteDb &db) { return update(db, "UPDATE msglog SET attach=? WHERE msg_id=?", id, attach); });
}

bool MsgLogStore::setSubStatus(const std::string &id, int subStatus)
{
    // The lambda captures by reference, which holds only because run() waits for it to finish; the
    // update's result becomes the return value.
    return m_writer.run(
        [&](SqliteDb &db) { return update(db, "UPDATE msglog SET sub_status=? WHERE msg_id=?", id, subStatus); });
}

bool MsgLogStore::setLocalExt(const std::string &id, const std::string &localExt)
{
    return m_writer.run(
        [&](SqliteDb &db) { return update(db, "UPDATE msglog SET local_ext=? WHERE msg_id=?", id, localExt); });
}

bool MsgLogStore::markSessionRead(const std::string &sessionId, SessionType type)
{
    // The unread rows through their partial index (status 1 written literally so that it applies).
    static_assert(kMsgStatusUnread == 1 && kMsgStatusRead == 2);
    return m_writer.run([&](SqliteDb &db) {
        auto stmt = db.cached("UPDATE msglog SET status=2 WHERE session_id=?1 AND session_type=?2 AND status=1");
        stmt.bind(1, sessionId).bind(2, int(type));
        // Unlike update(), the number of changed rows is not checked here.
        return stmt.run();
    });
}

int MsgLogStore::unreadCount(const std::string &sessionId, SessionType type)
{
    commit();
    // Counts every unread row, notifications and tips included, unlike unreadCounts(); here the
    // status is bound, not written literally.
    auto stmt = m_db.prepare("SELECT count(*) FROM msglog WHERE session_id=? AND session_type=? AND status=?");
    stmt.bind(1, sessionId).bind(2, int(type)).bind(3, int(kMsgStatusUnread));
    return stmt.step() ? stmt.integer(0) : 0;
}

std::vector<UnreadCount> MsgLogStore::unreadCounts()
{
    // Literal values, so that the partial index of unread rows answers it (unread = 1, notification = 5, tips = 10).
    static_assert(kMsgStatusUnread == 1 && kMsgNotification == 5 && kMsgTips == 10);
    commit();
    // Rows are grouped per conversation; conversations with no unread rows do not appear in the
    // result.
    auto stmt = m_db.prepare("SELECT session_id, session_type, count(*) FROM msglog WHERE status=1 AND type NOT IN "
                             "(5, 10) GROUP BY session_id, session_type");
    std::vector<UnreadCount> out;
    while (stmt.step())
        out.push_back({stmt.text(0), stmt.integer(1) == 1 ? SessionType::Team : SessionType::P2P, stmt.integer(2)});
    return out;
}

void MsgLogStore::saveCard(const NameCard &card)
{
    // The card is encoded on the calling thread, and only the account and the text are captured
    // for the writer.
    m_writer.post([account = card.account, text = codec::encodeNameCard(card)](SqliteDb &db) {
        auto stmt = db.cached("INSERT OR REPLACE INTO name_card(account, card) VALUES(?, ?)");
        stmt.bind(1, account).bind(2, text);
        return stmt.run();
    });
}

std::optional<NameCard> MsgLogStore::card(const std::string &account)
{
    commit();
    auto stmt = m_db.prepare("SELECT card FROM name_card WHERE account=?");
    stmt.bind(1, account);
    if (!stmt.step())
        return std::nullopt;
    return codec::decodeNameCard(stmt.text(0));
}

} // namespace kelo::im
