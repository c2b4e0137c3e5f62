#pragma once

#include <QMetaType>

#include <cstdint>
#include <string>

namespace kelo {

// One download task as the "user_down" table stores it. Texts are UTF-8. The task id comes first.
struct DownTaskRecord
{
    std::string uid;
    std::string fileName;
    std::string fileUrl;
    std::string filePath;
    std::int64_t currSize = 0;
    std::int64_t totleSize = 0;
    std::int32_t fileStatus = 0; // 0 not finished, 1 finished, -1 failed
    std::string fileTime;
    std::string scheduleSerialNum;
    std::string lectureSerialNum;
    std::int64_t currentScheduleId = 0;
    std::int32_t isStandardClass = 0;
    std::int32_t videoProvider = 1; // 2: a replay fetched by its id
    std::string liveDownId;
    std::int32_t down_curr_percent = 0;

    bool isReplay() const { return videoProvider == 2 && !liveDownId.empty(); }
    bool operator==(const DownTaskRecord &) const = default;
};

} // namespace kelo

Q_DECLARE_METATYPE(kelo::DownTaskRecord)
