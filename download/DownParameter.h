#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <string>

namespace kelo {

// One downloadable item of a course or material as the views carry it (course buttons, finished rows).
struct DownParameter
{
    QString key; // the task id
    QString fileName;
    QString address; // the file's URL; in the finished list the local file path
    std::string courseId;
    std::string classId;
    std::int32_t replayType = 0;
    std::string liveDownId;
    bool audit = false;
    QString scheduleSerialNum;
    QString lectureSerialNum;
    std::int64_t currentScheduleId = 0;
    std::int32_t isStandardClass = 0;
    std::int32_t classFenqiIndex = 0;
    std::string payUrl;

    bool operator==(const DownParameter &) const = default;
};

} // namespace kelo

Q_DECLARE_METATYPE(kelo::DownParameter)
