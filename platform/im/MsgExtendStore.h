#pragma once

#include "platform/im/SqliteDb.h"

#include <mutex>
#include <optional>
#include <string>

namespace kelo::im {

// The message-extension store "msg_extend.db" of one account: the local file saved for a message
// (table `msg_local_file`: `msg_id` text primary key, `path`, `extend`). Thread-safe, synchronous.
class MsgExtendStore
{
public:
    struct LocalFile
    {
        std::string path;
        std::string extend;
    };

    bool open(const std::string &path);
    void close();
    bool saveLocalFile(const std::string &msgId, const std::string &path, const std::string &extend = {});
    std::optional<LocalFile> localFile(const std::string &msgId);

private:
    std::mutex m_mutex;
    SqliteDb m_db;
};

} // namespace kelo::im
