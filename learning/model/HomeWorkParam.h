#pragma once

#include <QMetaType>

#include <cstdint>
#include <string>

namespace kelo::learning {

// The homework block of a course (its "pcHomeWork" object and a few course fields); all zero or empty when
// the course has none. The homework window and the exercise pages read it.
struct HomeWorkParam
{
    std::int32_t courseId = 0;
    std::int32_t attendClassId = 0;
    std::int32_t aiStatus = 0; // 1: AI homework
    std::int32_t classStudentId = 0;
    std::int32_t isTimetable = 0;
    std::int32_t isTikuAttend = 0;
    std::int32_t skuId = 0;
    std::string testPaperId;
    std::string doTestPaperId;
    std::int32_t doTestPaperStatus = 0; // 100: handed in
    std::string cs;
    std::string examPoints;
    std::int32_t homeworkTime = 0;
    std::int32_t chapterId = 0;
    std::string chapterName;
    std::string courseName;
    std::int32_t classId = 0;
    std::int32_t playType = 0;
    std::int32_t vipStatus = 0; // 0: allowed
    std::string doTestPaperStatusText;
    std::string courseEndTime;
    std::string courseDate;

    bool operator==(const HomeWorkParam &) const = default;
};

} // namespace kelo::learning

Q_DECLARE_METATYPE(kelo::learning::HomeWorkParam)
