#pragma once

#include "learning/model/HomeWorkParam.h"

#include "download/DownParameter.h"

#include <json/value.h>

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// The course list of a class as the service sends it ("course/courseList", "course/auditCourseList"), read by
// the lenient rule, and what each course row offers: its four buttons, the live badge, the upgrade button and
// the countdown to the classroom's opening. No widgets.
namespace kelo {

// The homework and practice pages of a course: learning/model/HomeWorkParam.h.
using learning::HomeWorkParam;

struct ChapterModel
{
    int chapterId = 0;
    int chapterIndex = 0;
    QString chapterName;
};

struct CourseModel
{
    std::int32_t courseId = 0;
    std::int32_t classId = 0;
    int courseIndex = 0;
    QString courseName;
    int courseStatus = 0; // 0 not started, 1 live now, 2 finished with replay
    QString courseDate; // 2019-06-01
    QString courseStartTime; // 19:00
    QString courseEndTime;
    QString liveUrl;
    QString pptDownUrl;
    QString liveDownUrl;
    bool canUse = false;
    int type = 0; // replay source: 1 fetched on demand, 2 replay engine, other liveDownUrl
    QString liveDownId;
    QString scheduleSerialNum;
    QString lectureSerialNum;
    std::int64_t currentScheduleId = 0;
    int isStandardClass = 0;
    std::int64_t entryTime = 0; // ms before the start that the classroom opens
    HomeWorkParam homework;
    int classFenqiIndex = 0; // class level
    QString payUrl; // class level
    QString currentTime; // class level: the service's clock
};

// The class-level members of a course list and its chapters with their courses, in order.
struct ClassChapter
{
    struct Chapter
    {
        ChapterModel chapter;
        std::vector<CourseModel> courses;
    };
    int classFenqiIndex = 0;
    QString payUrl;
    bool dropOut = false;
    bool classExpire = false;
    int isSuspend = 0;
    QString currentTime;
    std::vector<Chapter> chapters;
};

// Nothing unless the reply is code 200 with an object result holding an object "classChapter". Every course
// takes the reply's classFenqiIndex, payUrl and currentTime.
std::optional<ClassChapter> readClassChapter(std::string_view body);
ChapterModel readChapter(const Json::Value &chapter);
CourseModel readCourse(const Json::Value &course, const ChapterModel &chapter);

// The panel that a course list shows in place of (or with) its courses; the first matching state wins.
enum class ClassPanel { Courses, Expired, Suspended, DroppedOut, InstalmentOverdue, Instalment301, Instalment302 };
ClassPanel choosePanel(const ClassChapter &classChapter);

// Download keys of a course.
QString coursewareKey(std::int32_t courseId); // "ppt" + id
QString replayKey(std::int32_t courseId); // "lve" + id
// From the last "." to the end; empty when there is none.
QString extensionOf(const QString &address);
QString coursewareFileName(const CourseModel &course);
QString replayFileName(const CourseModel &course);

// Seconds since 1970 of a service time ("2019-06-01 18:00:00"), the seconds ignored, as local time; -1 when
// the text holds fewer than six numbers.
std::int64_t serviceSeconds(const QString &text);
// Seconds from the service's currentTime until the classroom of a not-started course opens; may be negative,
// 0 when either side of the difference is negative.
std::int64_t secondsUntilEntry(const CourseModel &course);

// One button of a course row as the user sees it.
struct RowButton
{
    bool enabled = false;
    QString tip;
    bool finished = false; // the finished look: the file is on disk
    DownParameter param; // what a click acts on (empty key: nothing)
    int progress = -1; // a running download's percent; -1 when none runs
    QString failure; // why the last download failed; a click tries again
};

// What a course row shows, computed once when the row is built.
struct CourseRowState
{
    bool live = false; // the live badge
    bool upgrade = false; // the upgrade button instead of the action buttons
    bool upgradeEnabled = true; // disabled in an audit list
    QString upgradePayUrl; // instalment state 303: the pay page
    bool hasButtons = false;
    bool countdown = false; // a not-started course with a classroom page: unlocked by the countdown
    RowButton play, ppt, homework, down;
};

// Whether the finished file of a download key is on disk (its row exists, the file exists, it is finished).
using OnDiskCheck = std::function<bool(const QString &key)>;
CourseRowState courseRowState(const CourseModel &course, bool audit, const OnDiskCheck &onDisk);

// The tooltip of an unlocked classroom button and of finished downloads.
QString enterClassroomTip();
QString openCoursewareTip();
QString openReplayTip();

// The practice pages of a homework (before percent-encoding): tkDomainPath + "practice/" + …
std::string practicePage(const std::string &tkDomainPath, const HomeWorkParam &homework);
std::string aiPracticePage(const std::string &tkDomainPath, const HomeWorkParam &homework);

} // namespace kelo

