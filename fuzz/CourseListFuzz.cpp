// A class's chapters and courses, with their download and replay parameters and the row each course shows.
#include "fuzz/FuzzSupport.h"
#include "learning/model/CourseModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto chapters = kelo::readClassChapter(kelo::fuzz::textOf(data, size));
    if (!chapters)
        return 0;
    (void)kelo::choosePanel(*chapters);
    const auto onDisk = [size](const QString &key) { return (size + std::size_t(key.size())) % 3 == 0; };
    for (const auto &chapter : chapters->chapters) {
        for (const auto &course : chapter.courses) {
            (void)kelo::courseRowState(course, size % 2 == 0, onDisk);
            (void)kelo::coursewareFileName(course);
            (void)kelo::replayFileName(course);
            (void)kelo::secondsUntilEntry(course);
        }
    }
    return 0;
}
