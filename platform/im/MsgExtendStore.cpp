/*
 * Keeps, per message id, the path of a locally saved file and an extra text, in a SQLite table
 * created on open. Every call takes the mutex, so open, close, save and lookup are serialised
 * across threads.
 */
#include "platform/im/MsgExtendStore.h"

namespace kelo::im {

bool MsgExtendStore::open(const std::string &path)
{
    std::lock_guard lock(m_mutex);
    return m_db.open(path)
        && m_db.exec("CREATE TABLE IF NOT EXISTS msg_local_file(msg_id TEXT PRIMARY KEY, path TEXT, extend TEXT)");
}

void MsgExtendStore::close()
{
    std::lock_guard lock(m_mutex);
    m_db.close();
}

bool MsgExtendStore::saveLocalFile(const std::string &msgId, const std::string &path, const std::string &extend)
{
    std::lock_guard lock(m_mutex);
    // INSERT OR REPLACE makes a second save for the same id overwrite the first.
    auto stmt = m_db.prepare("INSERT OR REPLACE INTO msg_local_file(msg_id, path, extend) VALUES(?, ?, ?)");
    stmt.bind(1, msgId).bind(2, path).bind(3, extend);
    return stmt.run();
}

std::optional<MsgExtendStore::LocalFile> MsgExtendStore::localFile(const std::string &msgId)
{
    std::lock_guard lock(m_mutex);
    auto stmt = m_db.prepare("SELECT path, extend FROM msg_local_file WHERE msg_id=?");
    stmt.bind(1, msgId);
    if (!stmt.step())
        return std::nullopt;
    return LocalFile {stmt.text(0), stmt.text(1)};
}

} // namespace kelo::im
