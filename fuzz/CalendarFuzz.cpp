// The calendar's month reply (the marks of each day) and day reply (the courses of the marked days), and the
// day query built back from the marks.
#include "fuzz/FuzzSupport.h"
#include "learning/model/CalendarModel.h"
#include "platform/base/Json.h"

namespace learning = kelo::learning;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    if (const auto marks = learning::readMonthReply(input)) {
        std::vector<learning::DayCourseRef> all;
        for (const auto &[day, courses] : *marks) {
            KELO_FUZZ_CHECK(day.isValid(), input);
            all.insert(all.end(), courses.begin(), courses.end());
        }
        // the day query the marks produce is JSON that reads back
        KELO_FUZZ_CHECK(kelo::json::parseObject(learning::dayQuery(all)), input);
        (void)learning::dayCoursesPath("10001", all);
    }
    if (const auto days = learning::readDayReply(input)) {
        const auto onDisk = [size](const QString &key) { return (size + std::size_t(key.size())) % 2 == 0; };
        for (const auto &day : *days) {
            (void)day.className();
            (void)learning::dayCourseRow(day, onDisk);
        }
        (void)learning::dayPopupHeight(int(days->size()), 60);
    }
    return 0;
}
