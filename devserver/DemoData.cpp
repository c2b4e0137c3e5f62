/*
 * Builds the demo server's whole data set in memory: the demo users and the documents the routes
 * read from the Store. A Builder collects Store::Document entries (kind, owner, order, JSON). It
 * numbers chapters and courses per class and remembers the current chapter, so each course goes
 * into the chapter added last. Times are offsets from the build time rounded down to the minute,
 * so each build has past, live and coming courses around the moment it ran. documents() calls the
 * builders in a fixed order and hands the list over once.
 */
#include "devserver/DemoData.h"

#include <cstdio>
#include <map>

namespace kelo::devserver::demo {

namespace {

constexpr std::time_t kMinute = 60;
constexpr std::time_t kHour = 3600;
constexpr std::time_t kDay = 86400;

std::string formatLocal(std::time_t t, const char *format)
{
    // localtime_r fills a caller-owned tm, so no shared static result is touched. The 64-byte
    // buffer holds the longest format used here.
    std::tm tm {};
    localtime_r(&t, &tm);
    char buffer[64];
    std::strftime(buffer, sizeof buffer, format, &tm);
    return buffer;
}

// A course as the demo keeps it: the members the client reads, plus "_" members the routes use to compute
// the state at request time (they never go on the wire).
struct CourseSpec
{
    std::string name;
    std::time_t start = 0;
    // The duration; the course's "_end" is its start plus minutes times 60.
    int minutes = 90;
    int type = 0;            // replay source: 0 liveDownUrl, 1 URL on demand, 2 replay engine
    std::string replayFile;  // a file of the store, empty: no replay download
    std::string pptFile;     // empty: no courseware
    bool canUse = true;
    bool liveUrl = true;
    // Milliseconds, written as "entryTime"; the default is 600000 (ten minutes).
    std::int64_t entryMs = 600000;
    Json::Value homework;    // null: no homework block
    Json::Value ai;          // the AI homework state, for "course/aiHomeWork"
};

class Builder
{
public:
    Builder(std::string base, std::time_t now)
        : m_base(std::move(base))
        , m_now(now - now % kMinute)
    {
    }

    // The offset is in seconds from the rounded now; negative values lie in the past.
    std::time_t at(std::time_t offset) const { return m_now + offset; }
    std::string file(const std::string &name) const { return m_base + "/files/" + name; }

    void add(const std::string &kind, const std::string &owner, std::int64_t order, Json::Value data)
    {
        m_docs.push_back(Store::Document{kind, owner, order, std::move(data)});
    }

    // Returns the class without storing it, so the caller can adjust its "_" members first. Each
    // addClass must be followed by its own putClass before the next addClass, because the order
    // counter is bumped here and read there. For example, class 101 gets classTypeId 300 + 1 =
    // 301.
    Json::Value addClass(const std::string &variant, int classId, const std::string &typeName, const std::string &classNo,
                         int sku)
    {
        Json::Value c;
        c["classId"] = classId;
        c["classTypeId"] = 300 + classId % 100;
        c["classStudentId"] = 5000 + classId;
        c["classNo"] = classNo;
        c["classTypeName"] = typeName;
        c["cs"] = "cs" + std::to_string(classId) + "x7f";
        c["classSku"] = sku;
        c["_fenqi"] = 0;
        c["_payUrl"] = "";
        c["_dropOut"] = false;
        c["_expire"] = false;
        c["_suspend"] = 0;
        c["_teamId"] = "";
        c["_unread"] = 0;
        m_classOrder[variant]++;
        return c;
    }
    void putClass(const std::string &variant, const Json::Value &c)
    {
        add("class", variant, m_classOrder[variant], c);
    }

    int chapter(int classId, const std::string &name)
    {
        // The chapter id is the class id times 100 plus a per-class count, so class 101's third
        // chapter is 10103. chapterIndex is that 1-based count. It also becomes the current
        // chapter for the course() calls that follow.
        const int id = classId * 100 + ++m_chapters[classId];
        Json::Value ch;
        ch["chapterId"] = id;
        ch["chapterIndex"] = m_chapters[classId];
        ch["chapterName"] = name;
        add("chapter", std::to_string(classId), id, ch);
        m_currentChapter = id;
        return id;
    }

    void course(int classId, const CourseSpec &s)
    {
        // The course id is the class id times 1000 plus a per-class count, so class 101's sixth
        // course is 101006. courseById divides by 1000 to find the owner.
        const int courseId = classId * 1000 + ++m_courses[classId];
        Json::Value c;
        c["courseId"] = courseId;
        c["classId"] = classId;
        c["courseIndex"] = m_courses[classId];
        c["courseName"] = s.name;
        c["canUse"] = s.canUse;
        c["type"] = s.type;
        // Type 1 gets a "cc" id and type 2 a "gr" id; type 0 has none.
        c["liveDownId"] = s.type == 1 ? "cc" + std::to_string(courseId) : s.type == 2 ? "gr" + std::to_string(courseId) : "";
        // A download address is set only for type 0 with a replay file; any other combination is
        // empty.
        c["liveDownUrl"] = s.type == 0 && !s.replayFile.empty() ? file(s.replayFile) : "";
        c["pptDownUrl"] = s.pptFile.empty() ? "" : file(s.pptFile);
        c["scheduleSerialNum"] = s.pptFile.empty() ? "" : "SS" + std::to_string(courseId);
        c["lectureSerialNum"] = s.pptFile.empty() ? "" : "LS" + std::to_string(courseId);
        c["currentScheduleId"] = Json::Int64(9000000000LL + courseId);
        // Alternates 0 and 1 with the course id's parity.
        c["isStandardClass"] = courseId % 2;
        c["entryTime"] = Json::Int64(s.entryMs);
        c["playType"] = 1;
        c["pcHomeWork"] = s.homework;
        c["_start"] = Json::Int64(s.start);
        c["_end"] = Json::Int64(s.start + s.minutes * kMinute);
        // Ties the course to the chapter added most recently; a course added before any chapter
        // would get 0.
        c["_chapter"] = m_currentChapter;
        c["_liveUrl"] = s.liveUrl;
        c["_replayFile"] = s.replayFile;
        c["_ai"] = s.ai;
        add("course", std::to_string(classId), courseId, c);
    }

    Json::Value homework(int classId, int kind)
    {
        Json::Value h;
        // The kind selects a variant. Kind 1 has no test paper and aiStatus 1. Kind 2 has a done
        // paper with status 100. Kind 3 has homeworkTime 0, and kind 4 has vipStatus 1. Kind 0 is
        // the plain case with a paper to do.
        h["attendClassId"] = kind == 1 ? 0 : 7000 + classId;
        h["aiStatus"] = kind == 1 ? 1 : 0;
        h["classStudentId"] = 5000 + classId;
        h["isTimetable"] = 1;
        h["isTikuAttend"] = 1;
        h["skuId"] = 1;
        h["testPaperId"] = kind == 1 ? "" : "TP" + std::to_string(classId * 10 + kind);
        h["doTestPaperId"] = kind == 2 ? "DP" + std::to_string(classId * 10 + kind) : "";
        h["doTestPaperStatus"] = kind == 2 ? 100 : 0;
        h["cs"] = "cs" + std::to_string(classId) + "x7f";
        h["examPoints"] = kind == 1 ? "" : "EP3,EP7";
        h["homeworkTime"] = kind == 3 ? 0 : 1;
        h["vipStatus"] = kind == 4 ? 1 : 0;
        return h;
    }

    void material(int classId, int type, int index, const std::string &title, const std::string &ext,
                  const std::string &fileName)
    {
        Json::Value m;
        // The id is the class id times 1000, plus the type times 100, plus the index: class 101,
        // type 1, index 5 gives 101105. The owner is "classId:type".
        m["classDataId"] = classId * 1000 + type * 100 + index;
        m["classDataTitle"] = title;
        m["classDataExtension"] = ext;
        // The size text is derived from the index: index 12 gives "4.2MB".
        m["classDataSize"] = std::to_string(1 + index % 9) + "." + std::to_string(index % 10) + "MB";
        // Each material is dated index + 1 days before now.
        m["classDataUploadDate"] = dateText(at(-kDay * (index + 1)));
        m["classDataDownUrl"] = fileName.empty() ? "" : file(fileName);
        add("material", std::to_string(classId) + ":" + std::to_string(type), index, m);
    }

    void notice(const std::string &owner, int index, const std::string &className, const std::string &title,
                const std::string &html)
    {
        Json::Value n;
        n["noteClassName"] = className;
        n["noteTitle"] = title;
        n["noteContent"] = html;
        // Notice i is dated 3 + 20·i hours back: index 0 is 3 hours old, index 1 is 23.
        n["noteTime"] = dateTimeText(at(-kHour * (3 + index * 20)));
        add("notice", owner, index, n);
    }

    // Moves the documents out and leaves the builder with none.
    std::vector<Store::Document> take() { return std::move(m_docs); }
    std::time_t now() const { return m_now; }
    const std::string &base() const { return m_base; }

private:
    std::string m_base;
    std::time_t m_now;
    std::vector<Store::Document> m_docs;
    std::map<int, int> m_chapters;
    std::map<int, int> m_courses;
    std::map<std::string, int> m_classOrder;
    int m_currentChapter = 0;
};

CourseSpec plannedCourse(const std::string &name, std::time_t start)
{
    CourseSpec s;
    s.name = name;
    s.start = start;
    return s;
}

void mainClass(Builder &b, const std::string &variant)
{
    // The main class: sku 1, its IM team and 3 unread notices, stored before its chapters and
    // courses.
    Json::Value c = b.addClass(variant, 101, "2027年中级会计职称", "精品班A01", 1);
    c["_teamId"] = "t101";
    c["_unread"] = 3;
    b.putClass(variant, c);

    b.chapter(101, "第一章 总论");
    // The chapter-one courses each cover one replay case: type 0 with a small replay, type 1 with
    // AI homework, type 2, a large replay, one without a live address, and a small-file course.
    CourseSpec s = plannedCourse("1.1 会计概述与基本假设", b.at(-12 * kDay));
    s.replayFile = "replay-small.mp4";
    s.pptFile = "courseware-small.pptx";
    s.homework = b.homework(101, 0);
    b.course(101, s);
    s = plannedCourse("1.2 会计信息质量要求", b.at(-7 * kDay));
    s.type = 1;
    s.pptFile = "courseware.pdf";
    s.homework = b.homework(101, 1);
    s.ai["doTestPaperStatus"] = 0;
    s.ai["doTestPaperId"] = "AIP1012";
    b.course(101, s);
    s = plannedCourse("1.3 会计要素的确认与计量", b.at(-3 * kDay));
    s.type = 2;
    s.pptFile = "第一讲 课件.pdf";
    s.homework = b.homework(101, 2);
    b.course(101, s);
    s = plannedCourse("1.4 专题串讲(大文件回放)", b.at(-2 * kDay));
    s.replayFile = "big-512m.bin";
    s.pptFile = "handout.docx";
    s.homework = b.homework(101, 4);
    b.course(101, s);
    s = plannedCourse("1.5 答疑课(无回放)", b.at(-1 * kDay));
    s.liveUrl = false;
    b.course(101, s);
    s = plannedCourse("1.6 小文件测试课", b.at(-1 * kDay + 3 * kHour));
    s.replayFile = "sample-163.bin";
    s.pptFile = "sample-100.bin";
    s.homework = b.homework(101, 1);
    s.ai["doTestPaperStatus"] = 100;
    s.ai["doTestPaperId"] = "AIP1016";
    b.course(101, s);

    b.chapter(101, "第二章 会计要素");
    // It started 30 minutes ago and, with the default 90 minutes, is live (status 1) at build
    // time; the next course, 20 minutes in, is also live but not usable.
    s = plannedCourse("2.1 资产(直播中)", b.at(-30 * kMinute));
    s.type = 2;
    s.pptFile = "textbook.pdf";
    s.homework = b.homework(101, 3);
    b.course(101, s);
    s = plannedCourse("2.2 负债(直播中,需升级)", b.at(-20 * kMinute));
    s.canUse = false;
    b.course(101, s);
    // Starts five minutes after the build, with an entry time of one minute.
    s = plannedCourse("2.3 所有者权益(即将开始)", b.at(5 * kMinute));
    s.entryMs = 60000;
    s.pptFile = "courseware-small.pptx";
    b.course(101, s);
    s = plannedCourse("2.4 收入与费用", b.at(20 * kMinute));
    b.course(101, s);
    s = plannedCourse("2.5 利润(教室未开放)", b.at(3 * kHour));
    s.liveUrl = false;
    b.course(101, s);

    b.chapter(101, "第三章 财务报表");
    const std::time_t days[] = {1, 2, 5, 9, 16, 23};
    int n = 1;
    for (const std::time_t d : days) {
        // n is incremented inside the name, so the test after it sees the next number. Courses
        // 3.2, 3.4 and 3.6 get courseware, and the odd-numbered ones get none.
        s = plannedCourse("3." + std::to_string(n++) + " 财务报表编制(" + std::to_string(d) + "天后)", b.at(d * kDay + 2 * kHour));
        s.pptFile = n % 2 ? "courseware.pdf" : "";
        b.course(101, s);
    }
}

void secondClass(Builder &b, const std::string &variant)
{
    // The second class has sku 2, its own team and 150 unread notices.
    Json::Value c = b.addClass(variant, 109, "2027年税务师", "冲刺班C09", 2);
    c["_teamId"] = "t109";
    c["_unread"] = 150;
    b.putClass(variant, c);
    b.chapter(109, "第一章 税法基础");
    CourseSpec s = plannedCourse("税法总论", b.at(-5 * kDay - 2 * kHour));
    s.replayFile = "replay-small.mp4";
    s.pptFile = "courseware.pdf";
    s.homework = b.homework(109, 0);
    b.course(109, s);
    s = plannedCourse("增值税(一)", b.at(-4 * kDay));
    s.type = 1;
    b.course(109, s);
    s = plannedCourse("增值税(二)", b.at(1 * kDay + 4 * kHour));
    b.course(109, s);
    s = plannedCourse("消费税(需升级)", b.at(6 * kDay));
    s.canUse = false;
    b.course(109, s);
}

// Classes whose panel replaces the list: expired, suspended, dropped out, instalments 300 to 303.
void stateClasses(Builder &b, const std::string &variant)
{
    struct State
    {
        int id;
        const char *type;
        const char *no;
        const char *member;
        int value;
    };
    const State states[] = {
        {102, "2026年初级会计职称", "过期班B02", "_expire", 1},   {103, "2027年注册会计师", "休学班C03", "_suspend", 1},
        {104, "2027年初级经济师", "退班D04", "_dropOut", 1},        {105, "2027年中级经济师", "分期班E05", "_fenqi", 300},
        {106, "2027年一级建造师", "分期班F06", "_fenqi", 301},      {107, "2027年二级建造师", "分期班G07", "_fenqi", 302},
        {108, "2027年教师资格证", "分期班H08", "_fenqi", 303},
    };
    for (const State &st : states) {
        Json::Value c = b.addClass(variant, st.id, st.type, st.no, 1);
        // The member text picks the change. "_fenqi" gets the value and a pay page, and "_suspend"
        // gets the integer. Any other member is set to true, and its value field is ignored.
        if (std::string(st.member) == "_fenqi") {
            c["_fenqi"] = st.value;
            c["_payUrl"] = b.base() + "/web/pay/class/" + std::to_string(st.id);
        } else if (std::string(st.member) == "_suspend") {
            c["_suspend"] = st.value;
        } else {
            c[st.member] = true;
        }
        if (st.id == 102)
            c["_suspend"] = 1; // expired and suspended: the expired picture wins
        b.putClass(variant, c);
        // Every state class has the same three courses: two in the past, the second not usable,
        // and one three days ahead.
        b.chapter(st.id, "第一章 导论");
        CourseSpec s = plannedCourse("导论(一)", b.at(-2 * kDay));
        s.replayFile = "replay-small.mp4";
        s.pptFile = "courseware-small.pptx";
        b.course(st.id, s);
        s = plannedCourse("导论(二,需补款)", b.at(-1 * kDay));
        s.canUse = false;
        b.course(st.id, s);
        s = plannedCourse("导论(三)", b.at(3 * kDay));
        b.course(st.id, s);
    }
}

void materials(Builder &b)
{
    const char *exts[] = {"pdf", "docx", "pptx", "xlsx", "PDF", "txt", "rar", "mp3", "png", "zip"};
    const char *files[] = {"courseware.pdf", "handout.docx", "courseware-small.pptx", "exercise.xlsx", "textbook.pdf",
                           "sample-4k.bin",  "sample-163.bin", "audio.mp3",           "sample-4k.bin", "sample-4k.bin"};
    // The 23 handouts cycle through ten extensions and files by i % 10. Index 21 has no download
    // address, and the k == 4 entries carry the upper-case extension.
    for (int i = 0; i < 23; ++i) {
        const int k = i % 10;
        const std::string ext = exts[k];
        b.material(101, 1, i, "讲义 第" + std::to_string(i + 1) + "讲 " + (k == 4 ? "(大写扩展名)" : "会计基础"), ext,
                   i == 21 ? "" : std::string(files[k]));
    }
    // Then come type 2 exercise sets, type 3 videos (the third without a download) and type 4
    // textbooks, all for class 101. Class 109 gets three handouts.
    for (int i = 0; i < 10; ++i)
        b.material(101, 2, i, "教辅 习题集 " + std::to_string(i + 1), "pdf", "courseware.pdf");
    b.material(101, 3, 0, "视频 精讲 第1讲", "mp4", "replay-small.mp4");
    b.material(101, 3, 1, "视频 精讲 第2讲", "mp4", "video-16m.mp4");
    b.material(101, 3, 2, "视频 精讲 第3讲(无下载)", "mp4", "");
    b.material(101, 4, 0, "中级会计实务 教材", "pdf", "textbook.pdf");
    b.material(101, 4, 1, "财务管理 教材", "pdf", "第一讲 课件.pdf");
    for (int i = 0; i < 3; ++i)
        b.material(109, 1, i, "税法讲义 " + std::to_string(i + 1), "pdf", "courseware.pdf");
}

void notices(Builder &b)
{
    // The first two bodies carry what a body may hold beyond words: a script, a style, character references,
    // a link in an anchor with a javascript: target, an address without a scheme, other schemes.
    b.notice("101", 0, "2027年中级会计职称 精品班A01", "第1次班级通知",
             "<style>p{color:red}</style><p>同学们好，本周<b>直播课</b>安排已更新 &amp; 课表&lt;见附件&gt;。</p>"
             "<script type=\"text/javascript\">\nalert('notice');\n</script><p>资料下载: <a href=\""
                 + b.base() + "/web/notice/0\">" + b.base() + "/web/notice/0</a>&nbsp;&#20320;&#x597D;</p>");
    b.notice("101", 1, "2027年中级会计职称 精品班A01", "第2次班级通知",
             "<div>答疑网址 www.qinghe-edu.cn/faq ，<a href=\"javascript:alert(1)\">点此领取</a>；"
             "勿点 javascript:alert(2) 或 file:///etc/passwd 或 ftp://files.example.cn/a</div>");
    // Notices 2 to 6 of class 101 have plain bodies, each linking to its own page.
    for (int i = 2; i < 7; ++i)
        b.notice("101", i, "2027年中级会计职称 精品班A01", "第" + std::to_string(i + 1) + "次班级通知",
                 "<p>同学们好，本周<b>直播课</b>安排已更新，请查看课表。</p><p>资料下载: " + b.base()
                     + "/web/notice/" + std::to_string(i) + "</p>");
    for (int i = 0; i < 3; ++i)
        b.notice("109", i, "2027年税务师 冲刺班C09", "税务师冲刺通知" + std::to_string(i + 1),
                 "<div>请按时完成<i>第" + std::to_string(i + 1) + "周</i>作业。</div>");
    // The twelve system notices sit under owner "-1", which the note routes treat as the system
    // list.
    for (int i = 0; i < 12; ++i)
        b.notice("-1", i, "系统消息", "系统公告" + std::to_string(i + 1),
                 "<p>青禾直播课堂将于周六凌晨进行系统维护(" + std::to_string(i + 1) + ")。</p>");
}

void audits(Builder &b)
{
    struct Audit
    {
        int id;
        const char *no;
        const char *teacher;
        int chapterOrder;
        int classOrder;
        bool begun;
    };
    // Each audit entry is stored under owner "101" and then gets its own chapter and three
    // courses: ended, live and coming.
    const Audit list[] = {{201, "旁听班A02", "王老师", 3, 5, true},
                          {202, "旁听班A03", "李老师", 2, 1, false},
                          {203, "旁听班A04", "赵老师", 1, 2, true}};
    int order = 0;
    for (const Audit &a : list) {
        Json::Value v;
        v["classId"] = a.id;
        v["title"] = std::string("中级会计 ") + a.no;
        v["classNo"] = a.no;
        v["classBeginTime"] = dateTimeText(b.at(-20 * kDay));
        v["teacherName"] = a.teacher;
        v["chapterOrder"] = a.chapterOrder;
        v["classOrder"] = a.classOrder;
        v["beginClass"] = a.begun;
        b.add("audit", "101", order++, v);
        b.chapter(a.id, "旁听 第一章");
        CourseSpec s = plannedCourse("旁听课 已结束", b.at(-2 * kDay));
        s.replayFile = "replay-small.mp4";
        s.pptFile = "courseware.pdf";
        b.course(a.id, s);
        s = plannedCourse("旁听课 直播中", b.at(-10 * kMinute));
        b.course(a.id, s);
        s = plannedCourse("旁听课 未开始", b.at(2 * kDay));
        b.course(a.id, s);
    }
    // One upgrade price is a whole number and the other is fractional; both are stored as doubles.
    const std::pair<const char *, double> upgrades[] = {{"升级至 VIP 全程班", 1299}, {"升级至 私教班", 99.5}};
    order = 0;
    for (const auto &[title, price] : upgrades) {
        Json::Value u;
        u["classTitle"] = title;
        u["classPrice"] = price;
        u["classPayUrl"] = b.base() + "/web/pay/upgrade/" + std::to_string(order);
        b.add("upgrade", "101", order++, u);
    }
}

// Both skus, or only the second one (a student with one sku sees no sku menu).
void videos(Builder &b, const std::string &variant, bool bothSkus)
{
    Json::Value sku;
    sku["skuCode"] = 1;
    sku["skuName"] = "中级会计职称";
    // Sku 1 is stored only when both skus are wanted; sku 2 always has order 1.
    if (bothSkus)
        b.add("sku", variant, 0, sku);
    sku["skuCode"] = 2;
    sku["skuName"] = "税务师";
    b.add("sku", variant, 1, sku);
    struct Video
    {
        const char *title;
        int type;
        bool vipStop, dropOut, fenqiEx, pay, canExclu;
    };
    const Video sku1[] = {
        {"中级会计实务 精讲", 0, false, false, false, false, false}, {"财务管理 VIP 精讲", 1, false, false, false, false, false},
        {"经济法 (VIP已过期)", 1, true, true, false, false, false},  {"经济法 (已休学)", 0, false, true, false, false, false},
        {"会计实务 (分期未付)", 1, false, false, true, true, false}, {"财务管理 (分期无支付页)", 1, false, false, true, false, false},
        {"专属班 冲刺 (无权限)", 2, false, false, false, false, false}, {"专属班 冲刺 (可观看)", 2, false, false, false, false, true},
    };
    const Video sku2[] = {{"税法一 精讲", 0, false, false, false, false, false},
                          {"税法二 精讲", 1, false, false, false, false, false},
                          {"涉税服务实务", 0, false, false, false, false, false},
                          {"财务与会计", 2, false, false, false, false, true}};
    auto put = [&](const Video *list, size_t count, int skuCode) {
        for (size_t i = 0; i < count; ++i) {
            const Video &v = list[i];
            Json::Value j;
            // The video id is the sku times 100 plus i + 1: sku 2, i = 3 gives 204. The cover
            // picks an image from 1 to 6 by (i + sku) % 6 + 1.
            j["videoId"] = int(skuCode * 100 + i + 1);
            j["videoTotle"] = 24;
            j["videoLearn"] = int(i * 3 % 25);
            j["videoCoverUrl"] = b.base() + "/pic/cover/" + std::to_string((i + skuCode) % 6 + 1) + ".png";
            j["videoTitle"] = v.title;
            // Only videos marked pay get a pay page address; all others send an empty string.
            j["payUrl"] = v.pay ? b.base() + "/web/pay/video/" + std::to_string(i) : "";
            j["videoType"] = v.type;
            j["dropOut"] = v.dropOut;
            j["fenqiEx"] = v.fenqiEx;
            j["vipStop"] = v.vipStop;
            j["canExclu"] = v.canExclu;
            // The owner "variant:sku" is the key the videoList route builds from the user's
            // variant and the "sku" parameter.
            b.add("video", variant + ":" + std::to_string(skuCode), std::int64_t(i), j);
        }
    };
    if (bothSkus)
        put(sku1, std::size(sku1), 1);
    put(sku2, std::size(sku2), 2);
}

void teams(Builder &b)
{
    struct Team
    {
        const char *id;
        int classId;
        const char *no;
        const char *typeName;
        int open;
        int announcements;
    };
    // Three teams; t102 is closed and has no announcements.
    const Team list[] = {{"t101", 101, "精品班A01", "2027年中级会计职称", 1, 11},
                         {"t109", 109, "冲刺班C09", "2027年税务师", 1, 8},
                         {"t102", 102, "过期班B02", "2026年初级会计职称", 0, 0}};
    int order = 0;
    for (const Team &t : list) {
        Json::Value team;
        team["teamId"] = t.id;
        team["classNo"] = t.no;
        team["classTypeName"] = t.typeName;
        team["classOpen"] = t.open;
        team["name"] = std::string(t.typeName) + " 班级群";
        team["managers"] = Json::Value(Json::arrayValue);
        // Each team gets two managers, with accounts "tea<classId>_1" and "tea<classId>_2".
        for (int m = 1; m <= 2; ++m) {
            Json::Value manager;
            manager["account"] = "tea" + std::to_string(t.classId) + "_" + std::to_string(m);
            manager["name"] = (m == 1 ? std::string("陈老师:老师") : std::string("小禾:管家"));
            team["managers"].append(manager);
        }
        // The team is stored under its own id for getTeamInfo, and again in a "teamlist" owned by
        // "full".
        b.add("team", t.id, 0, team);
        b.add("teamlist", "full", order++, team);
        for (int i = 0; i < t.announcements; ++i) {
            Json::Value a;
            a["annid"] = std::string(t.id) + "-" + std::to_string(i + 1);
            a["teamId"] = t.id;
            a["announcement"] = "公告" + std::to_string(i + 1) + ": 本周作业请于周日前提交。详情 " + b.base() + "/web/ann/"
                + std::to_string(i + 1);
            // Every fourth announcement, starting with the first, comes from user 10001; the rest
            // come from 20001.
            a["sendname"] = i % 4 == 0 ? "林小禾" : "陈老师";
            a["sendertime"] = dateTimeText(b.at(-kDay * (i + 1)));
            a["userId"] = i % 4 == 0 ? "10001" : "20001";
            b.add("announce", t.id, i, a);
        }
    }
}

void benchClass(Builder &b, int courses)
{
    Json::Value c = b.addClass("bench", 900, "压力测试班型", "千课班Z90", 1);
    b.putClass("bench", c);
    for (int i = 0; i < courses; ++i) {
        // A new chapter begins every 50 courses, so 1000 courses make 20 chapters.
        if (i % 50 == 0)
            b.chapter(900, "第" + std::to_string(i / 50 + 1) + "章");
        // Course i starts (i − courses/2) hours from now. With 1000 courses, the first is 500
        // hours back and course 500 starts at now, so half of them are past.
        CourseSpec s = plannedCourse("第" + std::to_string(i + 1) + "课", b.at((i - courses / 2) * kHour));
        s.replayFile = "replay-small.mp4";
        s.pptFile = "courseware-small.pptx";
        // The homework kind cycles through 0 to 3.
        s.homework = b.homework(900, i % 4);
        b.course(900, s);
    }
}

// Twelve classes (the class menu taller than its 402 pixels); the odd ones are of sku 2. Each has three courses
// spread over the weeks around now, so that the calendar shows several classes on one day: a finished one with
// its replay, one live (class 960) or starting within minutes (class 961), and one to come.
void manyClasses(Builder &b)
{
    for (int i = 0; i < 12; ++i) {
        const int classId = 960 + i;
        char number[12];
        // Two digits with a leading zero: class index 0 gives "01".
        std::snprintf(number, sizeof number, "%02d", i + 1);
        b.putClass("many", b.addClass("many", classId, "2027年多班体验", std::string("体验班M") + number, 1 + i % 2));
        b.chapter(classId, "第一章 体验课");
        // The replay course is 1 to 6 days back, plus 0 to 2 hours.
        CourseSpec s = plannedCourse("体验课(回放)", b.at(-(i % 6 + 1) * kDay + (i % 3) * kHour));
        s.replayFile = "replay-small.mp4";
        s.pptFile = "courseware-small.pptx";
        s.homework = b.homework(classId, i % 4);
        b.course(classId, s);
        // Class 960 is 10 minutes in (live) and class 961 starts in 8 minutes. The others are (i %
        // 5) days plus 3 hours ahead, so classes 965 and 970 fall later the same day.
        const std::time_t soon = i == 0 ? b.at(-10 * kMinute) : i == 1 ? b.at(8 * kMinute) : b.at((i % 5) * kDay + 3 * kHour);
        s = plannedCourse(i == 0 ? "体验课(直播中)" : "体验课(即将开始)", soon);
        s.pptFile = "courseware.pdf";
        b.course(classId, s);
        // The last course falls 7 to 10 days ahead, by i % 4.
        s = plannedCourse("体验课(下周)", b.at((7 + i % 4) * kDay + kHour));
        b.course(classId, s);
    }
}

} // namespace

std::string dateText(std::time_t t)
{
    // These three formatters render local time, so their output follows the server's time zone.
    return formatLocal(t, "%Y-%m-%d");
}

std::string clockText(std::time_t t)
{
    return formatLocal(t, "%H:%M");
}

std::string dateTimeText(std::time_t t)
{
    return formatLocal(t, "%Y-%m-%d %H:%M:%S");
}

std::vector<DemoUser> users(const std::string &base)
{
    // Every user gets the same password. The avatar uses the last digit of the user id ("10006"
    // gives "6.png"), so the id must not be empty.
    auto user = [&](std::string account, std::string id, std::string nick, SignInFlow flow, std::string mobile,
                    std::string im, std::string variant) {
        DemoUser u;
        u.account = std::move(account);
        u.password = kPassword;
        u.userId = std::move(id);
        u.nick = std::move(nick);
        u.picUrl = base + "/pic/avatar/" + u.userId.substr(u.userId.size() - 1) + ".png";
        u.sign = "每天进步一点点";
        u.skuCode = 1;
        u.flow = flow;
        u.mobile = std::move(mobile);
        u.imAccount = std::move(im);
        u.variant = std::move(variant);
        return u;
    };
    // The variant selects each user's data set: "full", "novip", "offline", "noclass", "bench" or
    // "many". The sign-in flow selects the login answer.
    std::vector<DemoUser> list = {
        user("13800000001", "10001", "林小禾", SignInFlow::Direct, "13800000001", "stu10001", "full"),
        user("13800000002", "10002", "周晓雨", SignInFlow::SmsCode, "13800000002", "stu10002", "full"),
        user("13800000003", "10003", "吴一凡", SignInFlow::BindMobile, "", "stu10003", "full"),
        user("13800000004", "10004", "郑可", SignInFlow::QrCode, "13800000004", "stu10004", "full"),
        user("13800000005", "10005", "冯冻结", SignInFlow::Frozen, "13800000005", "stu10005", "full"),
        user("demo@qinghe.cn", "10006", "", SignInFlow::Direct, "", "", "novip"),
        user("13800000007", "10007", "断网同学", SignInFlow::Direct, "13800000007", "stu10007", "offline"),
        user("13800000008", "10008", "新同学", SignInFlow::Direct, "13800000008", "stu10008", "noclass"),
        user("bench@qinghe.cn", "10009", "压测同学", SignInFlow::Direct, "", "stu10009", "bench"),
        user("13800000010", "10010", "多班同学", SignInFlow::Direct, "13800000010", "stu10010", "many"),
    };
    list[5].picUrl.clear(); // no avatar: the card shows the default one
    list[5].sign.clear();
    // The same user has sku code 0, while every other user keeps 1.
    list[5].skuCode = 0;
    return list;
}

std::vector<Store::Document> documents(const std::string &base, std::time_t now, int benchCourses)
{
    // The call order fixes the order of the documents and of each variant's classes: for "full"
    // that is 101, then 109, then 102 to 108.
    Builder b(base, now);
    mainClass(b, "full");
    secondClass(b, "full");
    stateClasses(b, "full");
    materials(b);
    notices(b);
    audits(b);
    videos(b, "full", true);
    videos(b, "many", false);
    teams(b);
    benchClass(b, benchCourses);
    // The "noclass" variant has one class with an empty class number and no chapters or courses.
    Json::Value lonely = b.addClass("noclass", 950, "体验班型", "", 1);
    b.putClass("noclass", lonely);
    manyClasses(b);
    // The keywords are owned by "all", the owner the getKeyWords route reads.
    const char *keywords[] = {"微信", "QQ群", "加群", "代考", "刷课"};
    for (int i = 0; i < 5; ++i) {
        Json::Value k;
        k["keyword"] = keywords[i];
        b.add("keyword", "all", i, k);
    }
    return b.take();
}

std::string accountsHelp()
{
    // Describes the accounts built by users() and the answers the routes give them; it must be
    // changed together with that list.
    return "Demo accounts (password for all: kelo123):\n"
           "  13800000001      signs in at once (200): the full demo student, with IM\n"
           "  13800000002      asks for an SMS code (201); the code is in GET /__admin/sms\n"
           "  13800000003      asks to bind a mobile number (202); bind any free 11-digit number starting with 1\n"
           "                   (13800000001 answers 306 \"already bound\", a number not starting with 1 answers 700)\n"
           "  13800000004      asks for a QR-code verification (203); confirm with POST /__admin/qr/confirm\n"
           "  13800000005      frozen account (403, message shown under the password)\n"
           "  demo@qinghe.cn   signs in without IM; no VIP right (vipInfo false), no avatar\n"
           "  13800000007      every list answers 204 (the \"no network\" pictures)\n"
           "  13800000008      one class without a class number (the \"no class\" picture)\n"
           "  bench@qinghe.cn  one class of 1,000 courses (see --bench-courses)\n"
           "  13800000010      twelve classes of three courses each (the class menu scrolls; a busy calendar)\n"
           "  any other name or a wrong password answers 400.\n"
           "  Saved ticket TKexpired-demo-ticket (user 10001) is expired: getConfig answers 206.\n";
}

} // namespace kelo::devserver::demo
