/*
 * Parses a class's course-list reply into ClassChapter records and works out what each course row
 * shows. readClassChapter walks chapterList and each chapter's courseList in reply order. It reads
 * each course with readCourse, which builds the course's homework block from its chapter, and
 * copies the class-level instalment index, pay page and service clock into every course.
 * choosePanel looks only at the class-level flags. courseRowState turns one CourseModel into the
 * live badge, the upgrade state and four buttons, using the key and file-name helpers so that a
 * button's key matches what the on-disk check and the list model look up.
 */
#include "learning/model/CourseModel.h"

#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "service/Encoding.h"
#include "service/Formats.h"

#include <QCoreApplication>

namespace kelo {

namespace {

// Reads through json::textOf and converts its std::string result from UTF-8 into a QString.
QString text(const Json::Value &object, const char *key)
{
    return QString::fromStdString(json::textOf(object, key));
}

// The texts of this file, in their own translation context.
struct Text
{
    // Gives Text a static tr() whose translation context is kelo::CourseRow, so this file's
    // strings are found under that context and not under a context of their own.
    Q_DECLARE_TR_FUNCTIONS(kelo::CourseRow)
};

// Without an object "pcHomeWork", every field keeps its zero or empty default, which
// courseRowState reads as "no homework" (aiStatus is not 1 and there is no paper id). Course,
// chapter and date fields come from the already-read course and chapter, so readCourse must fill
// those before calling this. playType is read from the course object, not from the homework
// object.
HomeWorkParam readHomework(const Json::Value &course, const ChapterModel &chapter, const CourseModel &c)
{
    HomeWorkParam h;
    const Json::Value &hw = json::member(course, "pcHomeWork");
    if (!hw.isObject())
        return h;
    h.courseId = c.courseId;
    h.attendClassId = json::intOf(hw, "attendClassId");
    h.aiStatus = json::intOf(hw, "aiStatus");
    h.classStudentId = json::intOf(hw, "classStudentId");
    h.isTimetable = json::intOf(hw, "isTimetable");
    h.isTikuAttend = json::intOf(hw, "isTikuAttend");
    h.skuId = json::intOf(hw, "skuId");
    h.testPaperId = text(hw, "testPaperId").toStdString();
    h.doTestPaperId = text(hw, "doTestPaperId").toStdString();
    h.doTestPaperStatus = json::intOf(hw, "doTestPaperStatus");
    h.cs = text(hw, "cs").toStdString();
    h.examPoints = text(hw, "examPoints").toStdString();
    h.homeworkTime = json::intOf(hw, "homeworkTime");
    h.chapterId = chapter.chapterId;
    h.chapterName = chapter.chapterName.toStdString();
    h.courseName = c.courseName.toStdString();
    h.classId = c.classId;
    h.playType = json::intOf(course, "playType");
    h.vipStatus = json::intOf(hw, "vipStatus");
    h.courseEndTime = c.courseEndTime.toStdString();
    h.courseDate = c.courseDate.toStdString();
    return h;
}

// The record every button of the row starts from.
DownParameter baseParameter(const CourseModel &c, const QString &key, bool audit)
{
    // Ids travel as decimal strings. classFenqiIndex and payUrl are the class-level values that
    // readClassChapter copied into the course.
    DownParameter p;
    p.key = key;
    p.courseId = std::to_string(c.courseId);
    p.classId = std::to_string(c.classId);
    p.audit = audit;
    p.scheduleSerialNum = c.scheduleSerialNum;
    p.lectureSerialNum = c.lectureSerialNum;
    p.currentScheduleId = c.currentScheduleId;
    p.isStandardClass = c.isStandardClass;
    p.classFenqiIndex = c.classFenqiIndex;
    p.payUrl = c.payUrl.toStdString();
    return p;
}

// The enabled state starts as "has a liveUrl", and the status then decides. Status 0 is always
// disabled and raises the countdown flag only when a liveUrl exists. Statuses 1 and 2 keep the
// liveUrl rule with different tips. Example: status 2 with an empty liveUrl is disabled with the
// no-replay tip. The course status goes into fileName as decimal text, and the key is replayKey,
// the same key the replay download button uses.
RowButton playButton(const CourseModel &c, bool audit, bool *countdown)
{
    RowButton b;
    b.param = baseParameter(c, replayKey(c.courseId), audit);
    b.param.address = c.liveUrl;
    b.param.fileName = QString::number(c.courseStatus);
    b.param.audit = false; // the classroom button acts alike in both lists
    // The classroom button drops the instalment index and pay page that baseParameter copied in.
    b.param.classFenqiIndex = 0;
    b.param.payUrl.clear();
    b.enabled = !c.liveUrl.isEmpty();
    switch (c.courseStatus) {
    case 0:
        b.enabled = false;
        b.tip = Text::tr("还没到上课时间呢");
        *countdown = !c.liveUrl.isEmpty();
        break;
    case 1:
        b.tip = b.enabled ? enterClassroomTip() : Text::tr("无法进入教室,联系教务");
        break;
    case 2:
        b.tip = b.enabled ? Text::tr("观看回放") : Text::tr("暂无回放");
        break;
    default:
        // Any status other than 0, 1 or 2 is enabled even when liveUrl is empty.
        b.enabled = true;
        b.tip = Text::tr("观看回放");
    }
    return b;
}

// Always enabled. It takes the finished look, and openTip as its tip, only when an on-disk check
// is given and it reports the key. An empty OnDiskCheck counts as not on disk, and the tip then
// stays empty.
RowButton downloadButton(const CourseModel &c, bool audit, const OnDiskCheck &onDisk, const QString &key,
                         const QString &fileName, const QString &url, const QString &openTip)
{
    RowButton b;
    b.enabled = true;
    b.finished = onDisk && onDisk(key);
    b.tip = b.finished ? openTip : QString();
    b.param = baseParameter(c, key, audit);
    b.param.fileName = fileName;
    b.param.address = url;
    return b;
}

// enabled stays false and the param key stays empty, so a click has nothing to act on.
RowButton disabled(const QString &tip)
{
    RowButton b;
    b.tip = tip;
    return b;
}

std::string number(int value)
{
    return std::to_string(value);
}

// subId, subName, examId and type, the part both practice pages start with.
std::string practiceStart(const std::string &tkDomainPath, const HomeWorkParam &h, const std::string &examId,
                          int type)
{
    // Ids go in as decimal text; the chapter name, exam id and cs are percent-encoded. Example:
    // tkDomainPath "P", skuId 5, chapterId 7 gives "Ppractice/5?subId=7&subName=…".
    return tkDomainPath + "practice/" + number(h.skuId) + "?subId=" + number(h.chapterId) + "&subName="
        + urlEncode(h.chapterName) + "&examId=" + urlEncode(examId) + "&type=" + number(type) + "&foreignId="
        + number(h.classId) + "&cs=" + urlEncode(h.cs);
}

} // namespace

ChapterModel readChapter(const Json::Value &chapter)
{
    // The braces follow ChapterModel's member order: id, index, name.
    return {json::intOf(chapter, "chapterId"), json::intOf(chapter, "chapterIndex"), text(chapter, "chapterName")};
}

CourseModel readCourse(const Json::Value &course, const ChapterModel &chapter)
{
    // The class-level members (classFenqiIndex, payUrl, currentTime) stay at their defaults here;
    // readClassChapter fills them afterwards.
    CourseModel c;
    c.courseId = json::intOf(course, "courseId");
    c.classId = json::intOf(course, "classId");
    c.courseIndex = json::intOf(course, "courseIndex");
    c.courseName = text(course, "courseName");
    c.courseStatus = json::intOf(course, "courseStatus");
    c.courseDate = text(course, "courseDate");
    c.courseStartTime = text(course, "courseStartTime");
    c.courseEndTime = text(course, "courseEndTime");
    c.liveUrl = text(course, "liveUrl");
    c.pptDownUrl = text(course, "pptDownUrl");
    c.liveDownUrl = text(course, "liveDownUrl");
    c.canUse = json::boolOf(course, "canUse");
    c.type = json::intOf(course, "type");
    c.liveDownId = text(course, "liveDownId");
    c.scheduleSerialNum = text(course, "scheduleSerialNum");
    c.lectureSerialNum = text(course, "lectureSerialNum");
    c.currentScheduleId = json::int64Of(course, "currentScheduleId");
    c.isStandardClass = json::intOf(course, "isStandardClass");
    c.entryTime = json::int64Of(course, "entryTime");
    // Read last because readHomework copies the id, name and date fields already set on c.
    c.homework = readHomework(course, chapter, c);
    return c;
}

std::optional<ClassChapter> readClassChapter(std::string_view body)
{
    // read in place: a list of a thousand courses is not copied once more
    const std::optional<Json::Value> root = json::parseObject(body);
    if (!root || json::intOf(*root, "success") != 200)
        return std::nullopt;
    const Json::Value &cc = json::member(json::member(*root, "result"), "classChapter");
    if (!cc.isObject())
        return std::nullopt;
    ClassChapter out;
    out.classFenqiIndex = json::intOf(cc, "classFenqiIndex");
    out.payUrl = text(cc, "payUrl");
    out.dropOut = json::boolOf(cc, "dropOut");
    out.classExpire = json::boolOf(cc, "classExpire");
    out.isSuspend = json::intOf(cc, "isSuspend");
    out.currentTime = text(cc, "currentTime");
    for (const Json::Value &ch : json::arrayOf(cc, "chapterList")) {
        // The chapter is read before its courses because each course's homework takes the
        // chapter's id and name.
        ClassChapter::Chapter chapter {readChapter(ch), {}};
        for (const Json::Value &course : json::arrayOf(ch, "courseList")) {
            CourseModel c = readCourse(course, chapter.chapter);
            // Copied into every course because courseRowState and secondsUntilEntry see only a
            // CourseModel: the upgrade pay page needs payUrl, and the countdown needs the service
            // clock.
            c.classFenqiIndex = out.classFenqiIndex;
            c.payUrl = out.payUrl;
            c.currentTime = out.currentTime;
            chapter.courses.push_back(std::move(c));
        }
        out.chapters.push_back(std::move(chapter));
    }
    return out;
}

ClassPanel choosePanel(const ClassChapter &cc)
{
    // The order sets the precedence: a class that is both expired and dropped out shows Expired.
    // Any instalment index other than 300 to 302, 303 included, shows the course list; 303 is
    // handled per row through upgradePayUrl.
    if (cc.classExpire)
        return ClassPanel::Expired;
    if (cc.isSuspend != 0)
        return ClassPanel::Suspended;
    if (cc.dropOut)
        return ClassPanel::DroppedOut;
    switch (cc.classFenqiIndex) {
    case 300:
        return ClassPanel::InstalmentOverdue;
    case 301:
        return ClassPanel::Instalment301;
    case 302:
        return ClassPanel::Instalment302;
    default:
        return ClassPanel::Courses;
    }
}

QString coursewareKey(std::int32_t courseId)
{
    return QStringLiteral("ppt") + QString::number(courseId);
}

QString replayKey(std::int32_t courseId)
{
    return QStringLiteral("lve") + QString::number(courseId);
}

QString extensionOf(const QString &address)
{
    // The extension keeps its dot. Example: "x.pptx" gives ".pptx", and "abc" gives an empty
    // string.
    const qsizetype dot = address.lastIndexOf(u'.');
    return dot < 0 ? QString() : address.mid(dot);
}

QString coursewareFileName(const CourseModel &course)
{
    // Unlike the replay name, the course name is used untrimmed.
    return course.courseName + QStringLiteral("--课件") + extensionOf(course.pptDownUrl);
}

QString replayFileName(const CourseModel &course)
{
    // blanks and control characters at both ends go
    QString name = course.courseName;
    qsizetype begin = 0, end = name.size();
    // Every character with a code of 0x20 or less counts as a blank. Example: "  Lesson 3 " with
    // type 1 and a liveDownUrl ending in ".mp4" gives "Lesson 3--回放.mp4".
    while (begin < end && name.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && name.at(end - 1).unicode() <= 0x20)
        --end;
    name = name.mid(begin, end - begin);
    return name + QStringLiteral("--回放") + (course.type == 2 ? QStringLiteral(".gr") : extensionOf(course.liveDownUrl));
}

std::int64_t serviceSeconds(const QString &text)
{
    const std::int64_t seconds = parseDateTime(text.toUtf8().constData(), "%d-%d-%d %d:%d:%d");
    // A negative result passes through unchanged; otherwise the time is rounded down to the whole
    // minute, so 18:59:45 counts as 18:59:00.
    return seconds < 0 ? seconds : seconds - seconds % 60;
}

std::int64_t secondsUntilEntry(const CourseModel &course)
{
    // The start time carries no seconds, so ":00" completes the six numbers serviceSeconds needs.
    const QString start = course.courseDate + u' ' + course.courseStartTime + QStringLiteral(":00");
    // entryTime in milliseconds becomes whole seconds by integer division. Example: start 19:00
    // with entryTime 600000 opens at 18:50; a currentTime of 18:45:30 rounds to 18:45, giving 300
    // seconds.
    const std::int64_t opens = serviceSeconds(start) - course.entryTime / 1000;
    const std::int64_t now = serviceSeconds(course.currentTime);
    const std::int64_t seconds = opens < 0 || now < 0 ? 0 : opens - now;
    KLOG_INFO << "Course Start Time:[" << start << "] Time IntervalL(ms):[" << course.entryTime
              << "] System Current Time:[" << course.currentTime << "] Countdown(s):[" << seconds << "]";
    return seconds;
}

QString enterClassroomTip()
{
    return Text::tr("进入教室");
}

QString openCoursewareTip()
{
    return Text::tr("打开课件");
}

QString openReplayTip()
{
    return Text::tr("打开回放");
}

CourseRowState courseRowState(const CourseModel &c, bool audit, const OnDiskCheck &onDisk)
{
    CourseRowState s;
    // The live badge needs both status 1 and a usable course. An unusable course gets the upgrade
    // state, no buttons and no countdown. Its upgrade is enabled only outside an audit list, and
    // it carries a pay page only under instalment index 303.
    s.live = c.courseStatus == 1 && c.canUse;
    s.upgrade = !c.canUse;
    s.upgradeEnabled = !audit;
    if (!c.canUse) {
        if (c.classFenqiIndex == 303)
            s.upgradePayUrl = c.payUrl;
        return s;
    }
    s.hasButtons = true;
    s.play = playButton(c, audit, &s.countdown);

    if (c.pptDownUrl.isEmpty())
        s.ppt = disabled(Text::tr("暂无课件下载"));
    else
        s.ppt = downloadButton(c, audit, onDisk, coursewareKey(c.courseId), coursewareFileName(c), c.pptDownUrl,
                               openCoursewareTip());

    const HomeWorkParam &h = c.homework;
    if ((h.aiStatus == 1 || !h.testPaperId.empty()) && h.vipStatus == 0)
        s.homework.enabled = true;
    else
        s.homework = disabled(Text::tr("暂无家庭作业"));

    // A replay download is offered for a direct liveDownUrl, or for type 1 or 2 with a liveDownId
    // even when there is no URL, in which case the address stays empty. replayType and liveDownId
    // travel in the param.
    if (!c.liveDownUrl.isEmpty() || ((c.type == 1 || c.type == 2) && !c.liveDownId.isEmpty())) {
        s.down = downloadButton(c, audit, onDisk, replayKey(c.courseId), replayFileName(c), c.liveDownUrl,
                                openReplayTip());
        s.down.param.replayType = c.type;
        s.down.param.liveDownId = c.liveDownId.toStdString();
    } else {
        s.down = disabled(Text::tr("暂无回放下载"));
    }
    return s;
}

std::string practicePage(const std::string &tkDomainPath, const HomeWorkParam &h)
{
    // The plain form uses the test paper id as examId with type 1.
    return practiceStart(tkDomainPath, h, h.testPaperId, 1) + "&foreignName=" + urlEncode(h.courseName);
}

std::string aiPracticePage(const std::string &tkDomainPath, const HomeWorkParam &h)
{
    // Without exam points, the text "null" serves as both examId and pointOfAl. aiStatus 1 sends
    // "1" and any other value sends "2". An attendClassId of 0 is sent as "null".
    const std::string points = h.examPoints.empty() ? "null" : h.examPoints;
    return practiceStart(tkDomainPath, h, points, 18) + "&appType=997&aiStatus=" + (h.aiStatus == 1 ? "1" : "2")
        + "&pointOfAl=" + urlEncode(points) + "&isAttend=" + number(h.isTikuAttend) + "&classStudentId="
        + number(h.classStudentId) + "&attendClassId=" + (h.attendClassId == 0 ? "null" : number(h.attendClassId))
        + "&courseId=" + number(h.courseId) + "&foreignName=" + urlEncode(h.courseName);
}

} // namespace kelo
