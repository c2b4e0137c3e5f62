/*
 * Keeps the registry of screenshot subjects. `allShots` returns a static list that pairs each name
 * with a factory returning a widget already put into a given state. Factories build windows and
 * feed them hard-coded JSON replies, hand-made IM messages, simulated mouse input or direct setter
 * calls. Several factories change process-wide state: the IM account and user profile, the
 * `KELO_HOME` environment variable, the download database's user id, and the deploy settings.
 * These changes stay in place after the factory returns. Temporary folders are function statics,
 * so the files written into them outlive the returned widget.
 */
#include "app/shots/ShotList.h"

#include "app/CUpdateKeloChat.h"
#include "chat/CChartWnd.h"
#include "chat/CTeamNoticeListUI.h"
#include "chat/VChatUI.h"
#include "chat/composer/CAtListWnd.h"
#include "chat/composer/CFaceWnd.h"
#include "chat/composer/CKeloRichEdit.h"
#include "chat/composer/ChatComposer.h"
#include "chat/model/ChatText.h"
#include "chat/voice/VoiceComposer.h"
#include "login/CLognComboxWnd.h"
#include "login/CLoginPlayGif.h"
#include "login/CLoginWnd_UI.h"
#include "login/SavedAccounts.h"
#include "controls/CMessageBoxWnd.h"
#include "controls/capture/CClipImageWnd.h"
#include "controls/capture/CScrCaptureWnd.h"
#include "learning/CClassMenuWnd.h"
#include "learning/CHomeWorkWmd.h"
#include "learning/CMessageClassExpired.h"
#include "learning/CMyClassUI.h"
#include "learning/CMyClassWnd.h"
#include "download/CDbManager.h"
#include "download/view/CMyDownUI.h"
#include "main/CAboutWnd.h"
#include "main/CMainChatWin.h"
#include "main/CMainMenuWnd.h"
#include "main/CMessageShowWnd.h"
#include "main/CSystemSetWnd.h"
#include "service/CUserManager.h"
#include "main/CFeedBackWnd.h"
#include "learning/audit/CAuditClassWnd.h"
#include "learning/audit/CClassUpdateWnd.h"
#include "learning/calendar/CDataCourseWnd.h"
#include "learning/calendar/CMyDateUI.h"
#include "learning/course/CCourseListUI.h"
#include "learning/material/CClassDataUI.h"
#include "learning/notice/CMyNotesUI.h"
#include "learning/video/CMyVideoUI.h"
#include "platform/base/DeploySettings.h"
#include "platform/desktop/DesktopOpener.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImEventHub.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include "app/shots/Gallery.h"

// Every window of the client, one line each. A new window adds its line here, its header above and its
// library to shots/CMakeLists.txt.

namespace kelo::shots {

namespace {

// A team chat with one bubble of each kind, and its side panel on `tab` (-1: closed).
std::unique_ptr<QWidget> chatWindow(int tab)
{
    kelo::CUserManager::instance().setImAccount("stu10001");
    auto window = std::make_unique<kelo::chat::CChartWnd>(QStringLiteral("2027年中级会计职称 精品班A01"), "t101", true);
    // `create()` runs before the chat view, model, announcement list or tabs are touched below.
    window->create();
    // Each message gets a distinct id and time from `i`. Messages are 30 s apart, so i=3 is 90000
    // ms after 9:00, and the ids run "shot1" to "shot7".
    auto message = [](int i, const std::string &sender, int type, const std::string &content, const std::string &attach = {}) {
        kelo::im::ImMessage m;
        m.clientMsgId = "shot" + std::to_string(i);
        m.sessionId = m.receiver = "t101";
        m.sessionType = kelo::im::SessionType::Team;
        m.sender = sender;
        m.time = QDateTime(QDate(2026, 12, 13), QTime(9, 0)).toMSecsSinceEpoch() + i * 30000;
        m.type = type;
        m.content = content;
        m.attach = attach;
        // Messages from the account set above are marked sent; all others are marked read.
        m.status = sender == "stu10001" ? kelo::im::kMsgStatusSent : kelo::im::kMsgStatusRead;
        return m;
    };
    kelo::chat::MessageListModel &model = window->chat()->model();
    model.addPage(kelo::im::kResSuccess, {});
    model.appendMessage(message(1, "tea101_1", kelo::im::kMsgText, "同学们好[微笑]，今晚 8 点直播，讲义见 https://qinghe.example/ppt"));
    model.appendMessage(message(2, "stu10001", kelo::im::kMsgText, "收到，谢谢老师[点赞]"));
    // File, audio, sticker and notification messages carry their details as JSON in `attach`, with
    // empty or placeholder content.
    model.appendMessage(message(3, "tea101_2", kelo::im::kMsgFile, "", R"({"name":"第三章讲义","ext":".pdf","size":2516582})"));
    model.appendMessage(message(4, "tea101_1", kelo::im::kMsgAudio, "", R"({"dur":7000})"));
    model.appendMessage(message(5, "stu10001", kelo::im::kMsgCustom, "[贴图]", kelo::chat::stickerJson(QStringLiteral("qinghe"), QStringLiteral("thanks"))));
    model.appendMessage(message(6, "", kelo::im::kMsgNotification, "", R"({"id":10,"data":{"id":"tea101_2","mute":0}})"));
    // This text holds HTML tags and a `javascript:` link. After `message` returns, its status is
    // changed to send-failed, so it is the only bubble in that state.
    kelo::im::ImMessage failed = message(7, "stu10001", kelo::im::kMsgText, "<b>这条发送失败</b> javascript:alert(1)");
    failed.status = kelo::im::kMsgStatusSendFailed;
    model.appendMessage(failed);
    window->showFirstAnnouncement({{"a1", "t101", QStringLiteral("本周作业请于周日前提交。详情 https://qinghe.example/hw"),
                                    QStringLiteral("陈老师"), QStringLiteral("2026-12-12"), "20001"}});
    // With -1 the side panel stays closed. Otherwise the tab is opened and its announcement list
    // gets two entries.
    if (tab >= 0) {
        window->openTab(tab);
        window->announcements()->addPage({{"a1", "t101", QStringLiteral("本周作业请于周日前提交。"), QStringLiteral("陈老师"),
                                           QStringLiteral("2026-12-12"), "20001"},
                                          {"a2", "t101", QStringLiteral("直播课改到周三晚 8 点。"), QStringLiteral("林小禾"),
                                           QStringLiteral("2026-12-10"), "10001"}});
    }
    return window;
}

// A desktop to capture: the team chat window on a coloured background.
QImage desktopPicture(QSize size)
{
    // A diagonal green-to-blue gradient fills the image, and the chat window is drawn on it at
    // (40,30).
    QImage desktop(size, QImage::Format_RGB32);
    QPainter painter(&desktop);
    QLinearGradient background(0, 0, size.width(), size.height());
    background.setColorAt(0, QColor(0x47, 0xc8, 0x8a));
    background.setColorAt(1, QColor(0x38, 0x94, 0xe4));
    painter.fillRect(desktop.rect(), background);
    // The chat is shown and pending events are processed before `grab`, so the pixels come from a
    // laid-out window. The window is destroyed when this function returns.
    const std::unique_ptr<QWidget> chat = chatWindow(-1);
    chat->show();
    QApplication::processEvents();
    painter.drawPixmap(40, 30, chat->grab());
    return desktop;
}

// The screenshot tool with a selection, a finished rectangle and an arrow still being drawn.
std::unique_ptr<QWidget> captureMidDrawing()
{
    const QSize size(960, 640);
    // The capture window receives a 960×640 picture together with the rectangle it covers,
    // starting at the origin.
    auto capture = std::make_unique<CScrCaptureWnd>(kelo::capture::DesktopPicture {desktopPicture(size), QRect(QPoint(0, 0), size)});
    capture->showCapture();
    // Dragging from (120,90) to (560,400) makes the selection that the tools below draw in.
    QTest::mousePress(capture.get(), Qt::LeftButton, {}, QPoint(120, 90));
    QTest::mouseMove(capture.get(), QPoint(560, 400));
    QTest::mouseRelease(capture.get(), Qt::LeftButton, {}, QPoint(560, 400));
    // Buttons are found by object name and clicked, as a user would click them.
    auto click = [&](const char *name) { QTest::mouseClick(capture->findChild<QAbstractButton *>(QLatin1String(name)), Qt::LeftButton); };
    // Picks the rectangle tool and the "op_line3" option, then draws a finished rectangle from
    // (180,200) to (420,280).
    click("btn_rect");
    click("op_line3");
    QTest::mousePress(capture.get(), Qt::LeftButton, {}, QPoint(180, 200));
    QTest::mouseMove(capture.get(), QPoint(420, 280));
    QTest::mouseRelease(capture.get(), Qt::LeftButton, {}, QPoint(420, 280));
    // Picks the line tool and a colour option, then presses and moves with no release, so the
    // arrow is left mid-drawing.
    click("btn_line");
    click("line_col6");
    QTest::mousePress(capture.get(), Qt::LeftButton, {}, QPoint(520, 360));
    QTest::mouseMove(capture.get(), QPoint(440, 300));
    return capture;
}

// The picture preview before sending, for a photo larger than its box.
std::unique_ptr<QWidget> clipImageWindow()
{
    // The folder is static, so the photo stays on disk after this function returns.
    // `QTemporaryDir` removes it when the program exits.
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("photo.png"));
    // The photo is 1600×1000, larger than the preview box.
    desktopPicture(QSize(1600, 1000)).save(path);
    return std::make_unique<CClipImageWnd>(path, folder.filePath(QStringLiteral("image")));
}

// The team chat with a text being written: a mention, emoticons and a second line.
std::unique_ptr<QWidget> composingChat()
{
    std::unique_ptr<QWidget> window = chatWindow(-1);
    // The cast is valid because `chatWindow` always builds a `CChartWnd`. The inserts below run in
    // order at the caret, giving mention, text, emoticon, a new line, text and emoticon.
    kelo::chat::CKeloRichEdit *input = static_cast<kelo::chat::CChartWnd *>(window.get())->chat()->input();
    input->insertMention({QStringLiteral("陈老师"), "tea101_1"}, false);
    input->insertTextAtCaret(QStringLiteral("第三章的习题我做完了"));
    input->insertEmoticon(QStringLiteral("[微笑]"));
    input->insertTextAtCaret(QStringLiteral("\n第 5 题想请您看看"));
    input->insertEmoticon(QStringLiteral("[点赞]"));
    return window;
}

// The @-picker as it shows after typing "@" in a team chat.
std::unique_ptr<QWidget> mentionPicker()
{
    auto picker = std::make_unique<kelo::chat::CAtListWnd>();
    // Fills the picker with three members and an empty second list.
    picker->fill({{QStringLiteral("陈老师"), "tea101_1"}, {QStringLiteral("小禾"), "tea101_2"},
                  {QStringLiteral("王老师"), "tea101_3"}},
                 {});
    // The height is the row height times `rows()` plus 2 px, so every row shows without scrolling.
    picker->setFixedSize(kelo::chat::CAtListWnd::kWidth, kelo::chat::CAtListWnd::kRowHeight * picker->rows() + 2);
    return picker;
}

// The chat in voice mode, with a voice of the user's own under the teacher's (unplayed) one.
std::unique_ptr<QWidget> voiceChatWindow()
{
    std::unique_ptr<QWidget> window = chatWindow(-1);
    kelo::chat::VChatUI *chat = static_cast<kelo::chat::CChartWnd *>(window.get())->chat();
    // An own audio message of 2.5 s is appended after the seven messages that `chatWindow` already
    // added.
    kelo::im::ImMessage mine;
    mine.clientMsgId = "shot-voice";
    mine.sessionId = mine.receiver = "t101";
    mine.sessionType = kelo::im::SessionType::Team;
    mine.sender = "stu10001";
    mine.time = QDateTime(QDate(2026, 12, 13), QTime(9, 5)).toMSecsSinceEpoch();
    mine.type = kelo::im::kMsgAudio;
    mine.attach = R"({"dur":2500})";
    mine.status = kelo::im::kMsgStatusSent;
    chat->model().appendMessage(mine);
    kelo::chat::VoiceComposer *voice = chat->voice();
    // The blocker restores the option's signals when this function returns, after the checked
    // state has been set.
    const QSignalBlocker quiet(voice->option()); // the panel as voice mode shows it, without opening a device
    voice->option()->setChecked(true);
    voice->show();
    return window;
}

// Passes all four values straight to `setContent`; the factories in `allShots` vary only the text,
// caption, icon number and delete flag.
std::unique_ptr<QWidget> messageBox(bool deleteOption, const QString &text, const QString &caption, int icon)
{
    auto box = std::make_unique<CMessageBoxWnd>();
    box->setContent(deleteOption, text, caption, icon);
    return box;
}

// The login window on a page of "tab_Login_ui" (-1: as it opens), a page of "tab_login_mode" and of
// "tab_phone_auth"; nothing is sent (no QR panel starts, no saved account signs in without a kelo.ini).
std::unique_ptr<CLoginWnd_UI> loginWindow(int page, int mode, int phonePage = -1)
{
    // `create()` has to run before `find` can look up the named child widgets. Each page or mode
    // argument of -1 leaves that stack at its own start page.
    auto window = std::make_unique<CLoginWnd_UI>(CLoginWnd_UI::Hooks {}, nullptr);
    window->create();
    if (page >= 0)
        window->find<QStackedWidget>(QStringLiteral("tab_Login_ui"))->setCurrentIndex(page);
    if (mode >= 0)
        window->find<QStackedWidget>(QStringLiteral("tab_login_mode"))->setCurrentIndex(mode);
    if (mode == 0 || mode == 3) { // the QR option's look, without starting the panel
        auto *qr = window->find<QAbstractButton>(QStringLiteral("opt_qrcode"));
        const QSignalBlocker blocker(qr);
        qr->setChecked(true);
    }
    if (phonePage >= 0)
        window->find<QStackedWidget>(QStringLiteral("tab_phone_auth"))->setCurrentIndex(phonePage);
    return window;
}

// The downloads view with rows in every state, read from a database of its own in a folder of its own.
std::unique_ptr<QWidget> downloadsView(bool unfinished)
{
    // The folder is static so the database files in it outlive this call. `KELO_HOME` and the user
    // id are set before any record is saved, and both stay set for the rest of the process.
    static QTemporaryDir home;
    qputenv("KELO_HOME", home.path().toUtf8());
    CDbManager &db = CDbManager::instance();
    db.SetUserId("shots");
    struct Row
    {
        const char *name;
        std::int64_t size;
        int percent;
        int status;
    };
    const Row rows[] = {
        {"第1讲 函数与极限--课件.pptx", 3 * 1024 * 1024 + 300000, 100, 1},
        {"第2讲 导数--回放.gr", 286 * 1024 * 1024, 100, 1},
        {"第3讲 习题--资料.pdf", 900 * 1024, 100, 1},
        {"课程表.xlsx", 20 * 1024, 100, 1},
        {"第4讲 积分--回放.mp4", 512 * 1024 * 1024, 45, 0},
        {"第5讲 微分方程--课件.pdf", 4 * 1024 * 1024, 0, 0},
        {"第6讲 级数--回放.ccr", 96 * 1024 * 1024, 12, 0},
        {"第7讲 复习--资料.docx", 2 * 1024 * 1024, 60, 0},
        {"第8讲 模拟考试--回放.mp4", 300 * 1024 * 1024, 30, 0},
        {"旧讲义.pdf", 0, 0, -1},
    };
    int n = 0;
    for (const Row &r : rows) {
        DownTaskRecord record;
        // Uids follow row order: "shot5" is the 45 % row, "shot6" the 0 % row, "shot7" the 60 %
        // row and "shot8" the 30 % row. `n` also becomes the day in `fileTime`.
        record.uid = "shot" + std::to_string(++n);
        record.fileName = r.name;
        // The paths point into the temporary folder, but no file is created there.
        record.filePath = home.filePath(QString::fromUtf8(r.name)).toStdString();
        record.totleSize = r.size;
        record.currSize = r.size * r.percent / 100;
        record.fileStatus = r.status;
        record.fileTime = "2026-12-" + std::to_string(n);
        db.SaveDownRecord(record);
    }
    auto view = std::make_unique<CMyDownUI>();
    view->resize(900, 560);
    if (unfinished) {
        // Switches to the unfinished list first. It then feeds the view an add with 45 % progress,
        // a waiting task, a failure with its message and a retry, each looked up by uid.
        view->find<QPushButton>(QStringLiteral("opn_down_loading"))->click();
        view->OnDownAddTask(db.GetDownRecord("shot5"));
        view->OnDownProgress(45, QStringLiteral("shot5"));
        view->OnDownWaiting(db.GetDownRecord("shot6"));
        view->OnDownFailed(QStringLiteral("shot8"), QStringLiteral("服务器拒绝下载 (HTTP 404)"));
        view->OnDownRetrying(QStringLiteral("shot7"), 1, 5000);
    }
    return view;
}

// Finds the named label, sets its text and shows it, so labels that start hidden become visible.
void showLabel(ui::SkinView *view, const char *name, const QString &text)
{
    auto *label = view->find<QLabel>(QString::fromLatin1(name));
    label->setText(text);
    label->show();
}

// The class window on a tab, its class view showing a class-list reply (nobody is signed in: nothing is sent).
std::unique_ptr<QWidget> classWindow(int tab, const std::string &reply)
{
    auto window = std::make_unique<CMyClassWnd>();
    window->create();
    // The tab is selected before any reply. An empty reply leaves the class view without a class
    // list.
    window->SelectTab(tab);
    if (!reply.empty())
        window->classView()->OnPostLoadClassesHandle(reply);
    return window;
}

// Builds `count` classes. Class i gets student id 5000+i and number suffix 10+i, so i=2 gives 5002
// and "精品班A12".
std::vector<learning::ClassModel> demoClasses(int count)
{
    std::vector<learning::ClassModel> classes;
    for (int i = 0; i < count; ++i) {
        learning::ClassModel klass;
        klass.classStudentId = 5000 + i;
        klass.classTypeName = "2027年中级会计职称";
        klass.classNo = "精品班A" + std::to_string(10 + i);
        classes.push_back(klass);
    }
    return classes;
}

// Only the AI and test-paper status fields are set; every other field keeps its default.
learning::HomeWorkParam demoHomework()
{
    learning::HomeWorkParam param;
    param.aiStatus = 1;
    param.doTestPaperStatus = 100;
    return param;
}

const char kTwoClasses[] = R"({"success":200,"result":{"vipInfo":true,"classList":[)"
                           R"({"classId":101,"classStudentId":5101,"classNo":"精品班A01","classTypeName":"2027年中级会计职称"},)"
                           R"({"classId":109,"classStudentId":5109,"classNo":"冲刺班C09","classTypeName":"2027年税务师"}]}})";

// A course list with every row state: finished with replay, live, live but locked, opening soon, later.
std::string courseListReply(const std::string &classLevel)
{
    // `classLevel` is spliced in right after `"classChapter":{`. It must therefore be empty or end
    // with a comma, as `"classExpire":true,` does, to keep the JSON valid.
    return R"json({"success":200,"result":{"classChapter":{)json" + classLevel + R"json("currentTime":"2026-12-13 18:00:00",
      "chapterList":[{"chapterId":1,"chapterName":"第一章 总论","courseList":[
        {"courseId":1,"classId":101,"courseName":"1.1 会计概述与基本假设","courseStatus":2,"courseDate":"2026-12-01",
         "courseStartTime":"19:00","courseEndTime":"21:00","liveUrl":"http://x/r","pptDownUrl":"http://x/a.pptx",
         "liveDownUrl":"http://x/r.mp4","canUse":true,"pcHomeWork":{"testPaperId":"T1"}},
        {"courseId":2,"classId":101,"courseName":"1.2 会计信息质量要求(回放生成中)","courseStatus":2,"courseDate":"2026-12-06",
         "courseStartTime":"19:00","courseEndTime":"21:00","liveUrl":"","canUse":true}]},
       {"chapterId":2,"chapterName":"第二章 会计要素","courseList":[
        {"courseId":3,"classId":101,"courseName":"2.1 资产","courseStatus":1,"courseDate":"2026-12-13",
         "courseStartTime":"17:30","courseEndTime":"19:30","liveUrl":"http://x/l","pptDownUrl":"http://x/b.pdf","canUse":true},
        {"courseId":4,"classId":101,"courseName":"2.2 负债(需升级)","courseStatus":1,"courseDate":"2026-12-13",
         "courseStartTime":"17:40","courseEndTime":"19:40","canUse":false},
        {"courseId":5,"classId":101,"courseName":"2.3 所有者权益","courseStatus":0,"courseDate":"2026-12-13",
         "courseStartTime":"18:05","courseEndTime":"20:00","liveUrl":"http://x/l5","entryTime":600000,"canUse":true}]}]}}})json";
}

// December 2026 in the calendar: courses of three classes on several days, today the 13th.
const char kMonthMarks[] = R"({"success":200,"result":{"dateCourseList":[
    {"courseDate":"2026-12-01","courseList":[{"classCourseId":1,"classId":101,"classStudentId":5101}]},
    {"courseDate":"2026-12-06","courseList":[{"classCourseId":2,"classId":101,"classStudentId":5101}]},
    {"courseDate":"2026-12-13","courseList":[{"classCourseId":3,"classId":101,"classStudentId":5101},
        {"classCourseId":9,"classId":109,"classStudentId":null},{"classCourseId":8,"classId":108,"classStudentId":5108}]},
    {"courseDate":"2026-12-17","courseList":[{"classCourseId":10,"classId":109,"classStudentId":null}]},
    {"courseDate":"2026-12-24","courseList":[{"classCourseId":6,"classId":101,"classStudentId":5101}]}]}})";

// The courses of the 13th: a live course, one not started yet, and a class whose instalment is due.
const char kDayCourses[] = R"json({"success":200,"result":{"classInfoCourses":[
    {"classTypeName":"2027年中级会计职称","classNo":"精品班A01","haveFenqi":false,"classFenqiIndex":0,
     "classPcCourse":{"courseId":3,"classId":101,"courseName":"2.1 资产","courseStatus":1,"courseDate":"2026-12-13",
        "courseStartTime":"17:30","courseEndTime":"19:30","liveUrl":"http://x/l","pptDownUrl":"http://x/b.pdf",
        "pcHomeWork":{"testPaperId":"T1"}}},
    {"classTypeName":"2027年税务师","classNo":"冲刺班C09","haveFenqi":false,"classFenqiIndex":0,
     "classPcCourse":{"courseId":9,"classId":109,"courseName":"增值税(二)","courseStatus":0,"courseDate":"2026-12-13",
        "courseStartTime":"20:00","courseEndTime":"21:30","liveUrl":"http://x/l9"}},
    {"classTypeName":"2027年教师资格证","classNo":"分期班H08","classPayUrl":"http://x/pay","haveFenqi":true,
     "classFenqiIndex":303,"classPcCourse":{"courseId":8,"classId":108,"courseName":"导论(三)","courseStatus":0,
        "courseDate":"2026-12-13","courseStartTime":"19:00","courseEndTime":"20:30"}}]}})json";

std::unique_ptr<QWidget> scheduleWindow()
{
    auto window = classWindow(0, {});
    kelo::CMyDateUI *calendar = static_cast<CMyClassWnd *>(window.get())->dateView();
    // The clock is fixed to the time given in the replies' `currentTime`, so the calendar's
    // "today" matches the data it shows.
    calendar->setClock([] { return QDateTime(QDate(2026, 12, 13), QTime(18, 0)); });
    // Passes the year and month together with the month marks and the day's courses.
    calendar->showReplies({2026, 12}, kMonthMarks, kDayCourses);
    return window;
}

std::unique_ptr<QWidget> dayCourses()
{
    auto popup = std::make_unique<kelo::CDataCourseWnd>(nullptr);
    popup->showReply(kDayCourses);
    return popup;
}

std::unique_ptr<QWidget> courseList(const std::string &classLevel)
{
    // The view is sized before the reply is shown, so the rows lay out at 700×480.
    auto view = std::make_unique<CCourseListUI>();
    view->resize(700, 480);
    view->showReply(false, courseListReply(classLevel));
    return view;
}

// The video courses of a sku with tiles in every lock state (nobody is signed in: nothing is sent, the covers
// show their placeholder).
std::unique_ptr<QWidget> videoView()
{
    auto view = std::make_unique<CMyVideoUI>(nullptr, false);
    view->resize(880, 560);
    // The sku list is fed before the video list, whose four tiles differ in `videoType` and
    // progress.
    view->OnPostLoadSkuListHandle(R"({"success":200,"result":{"skuInfos":[{"skuCode":1,"skuName":"中级会计职称"},)"
                                  R"({"skuCode":2,"skuName":"税务师"}]}})");
    view->OnPostLoadVideoListHandle(
        R"({"success":200,"result":{"videoList":[{"videoId":1,"videoLearn":3,"videoTotle":24,"videoTitle":"中级会计实务 精讲"},)"
        R"({"videoId":2,"videoLearn":12,"videoTotle":24,"videoType":1,"videoTitle":"财务管理 VIP 精讲"},)"
        R"({"videoId":3,"videoLearn":0,"videoTotle":18,"videoType":2,"videoTitle":"专属班 冲刺"},)"
        R"({"videoId":4,"videoLearn":24,"videoTotle":24,"videoTitle":"经济法 精讲"}]}})");
    return view;
}

// A locked video's message box: the VIP right has expired.
std::unique_ptr<QWidget> lockedVideoBox()
{
    learning::VideoRecord video;
    video.vipStop = true;
    // `videoPlay` derives the box's text and button label from the record. Only `vipStop` is set
    // here.
    const learning::VideoPlay play = learning::videoPlay(video);
    return messageBox(false, play.text, play.button, 4);
}

// The notices of a class: cards with a link, the "more" row below them.
std::unique_ptr<QWidget> noticeCards()
{
    auto view = std::make_unique<CMyNotesUI>();
    view->resize(760, 600);
    std::string list;
    // Builds five notices joined by commas; only the first has no leading comma. The notice time's
    // day is "1" followed by i. Each notice's content carries HTML, an entity and a link.
    for (int i = 0; i < 5; ++i) {
        list += std::string(i ? "," : "") + R"({"noteClassName":"2027年中级会计职称 精品班A01","noteTitle":"第)"
            + std::to_string(i + 1) + R"(次班级通知","noteTime":"2026-12-1)" + std::to_string(i)
            + R"( 09:30:00","noteContent":"<p>同学们好，本周<b>直播课</b>安排已更新 &amp; 请查看课表。</p>)"
              R"(<p>资料下载: <a href='https://www.qinghe-edu.cn/n/1'>https://www.qinghe-edu.cn/n/1</a></p>"})";
    }
    view->showNotices(101, R"({"success":200,"result":{"noteContentList":[)" + list + "]}}");
    return view;
}

// The materials of a class: one page of ten with the "more" row.
std::unique_ptr<QWidget> materialsView()
{
    auto view = std::make_unique<CClassDataUI>();
    view->resize(760, 560);
    // There are ten extensions, one per row, including an upper-case "PDF". Row 7 gets an empty
    // download URL. The upload day is i%9+1, so i=9 wraps to day 1, and the size is "(i+1).2MB".
    const char *exts[] = {"pdf", "docx", "pptx", "xlsx", "PDF", "txt", "rar", "mp3", "png", "zip"};
    std::string list;
    for (int i = 0; i < 10; ++i) {
        list += std::string(i ? "," : "") + R"({"classDataId":)" + std::to_string(i) + R"(,"classDataTitle":"讲义 第)"
            + std::to_string(i + 1) + R"(讲","classDataExtension":")" + exts[i] + R"(","classDataSize":")"
            + std::to_string(i + 1) + R"(.2MB","classDataUploadDate":"2026-12-0)" + std::to_string(i % 9 + 1)
            + R"(","classDataDownUrl":")" + (i == 7 ? "" : "http://x/a.pdf") + R"("})";
    }
    view->showReply({}, R"({"success":200,"result":{"classDatas":[)" + list + "]}}");
    return view;
}

// A window that asks the service for its list, pointed at a closed local port: it shows its empty state.
template<typename Window> std::unique_ptr<QWidget> offline()
{
    DeploySettings settings = DeploySettings::current();
    settings.setValue(QStringLiteral("hosts/clientApi"), QStringLiteral("http://127.0.0.1:9/NPcClient/"));
    DeploySettings::setCurrent(settings);
    return std::make_unique<Window>(101);
}

} // namespace

const std::vector<Shot> &allShots()
{
    // The list is built once, on the first call. Each factory is called only when its shot is
    // made, and each call returns a new widget.
    static const std::vector<Shot> shots = {
        {QStringLiteral("Controls_Gallery"), controlsGallery},
        {QStringLiteral("Skin_Pictures"), skinPictures},
        {QStringLiteral("Capture_Wnd-drawing"), captureMidDrawing},
        {QStringLiteral("Clip_Image_Wnd"), clipImageWindow},
        {QStringLiteral("MessageBox_Wnd-error"),
         [] {
             // The message boxes below vary the delete flag, the text, the button caption and the
             // icon number; the long one checks wrapping of a long URL and markup.
             return messageBox(false, QStringLiteral("文件已删除或移动位置!"), QStringLiteral("确定"), 0);
         }},
        {QStringLiteral("MessageBox_Wnd-delete"),
         [] {
             return messageBox(true, QStringLiteral("您确定要删除此项吗？"), QStringLiteral("确定"), 3);
         }},
        {QStringLiteral("MessageBox_Wnd-info"),
         [] {
             return messageBox(false, QStringLiteral("已添加到下载计划,请到下载中查看!"),
                               QStringLiteral("确定"), 4);
         }},
        {QStringLiteral("MessageBox_Wnd-question"),
         [] {
             return messageBox(false, QStringLiteral("您的VIP已过期，是否立即续费？"),
                               QStringLiteral("立即支付"), 2);
         }},
        {QStringLiteral("MessageBox_Wnd-long"),
         [] {
             return messageBox(
                 false,
                 QStringLiteral("升级失败，请到官网下载最新版本。下载地址：https://www.example.com/"
                                "download/client/latest/kelo-setup-1.0.0.1.exe 如果问题仍然存在，"
                                "请联系客服并提供日志文件 <b>KeloClientChat.log</b>，我们会尽快处理。"),
                 QStringLiteral("确定"), 4);
         }},
        {QStringLiteral("Class_DownUI-loaded"), [] { return downloadsView(false); }},
        {QStringLiteral("Class_DownUI-loading"), [] { return downloadsView(true); }},
        {QStringLiteral("Login_Wnd_UI"), [] { return loginWindow(-1, -1); }},
        {QStringLiteral("Login_Wnd_UI-errors"),
         [] {
             auto window = loginWindow(-1, -1);
             showLabel(window.get(), "lab_tip_err_account", QStringLiteral("用户名或密码错误"));
             showLabel(window.get(), "lab_tip_err_msg", QStringLiteral("保存的密码已过期,请重新登录"));
             return window;
         }},
        {QStringLiteral("Login_Wnd_UI-qrcode"), [] { return loginWindow(0, 0); }},
        {QStringLiteral("Login_Wnd_UI-qrauth"), [] { return loginWindow(0, 2); }},
        {QStringLiteral("Login_Wnd_UI-scanned"), [] { return loginWindow(0, 3); }},
        {QStringLiteral("Login_Wnd_UI-binding"),
         [] {
             // Opens page 1 of the login stack with phone page 0. It fills in a 10-digit number,
             // shows the phone error label, and puts the get-code button into a disabled countdown
             // look.
             auto window = loginWindow(1, -1, 0);
             window->find<QLineEdit>(QStringLiteral("edit_phone_num"))->setText(QStringLiteral("1391234567"));
             showLabel(window.get(), "lab_err_phone", QStringLiteral("账号有误"));
             auto *getCode = window->find<QPushButton>(QStringLiteral("btn_get_code_bind"));
             getCode->setText(QStringLiteral("59s"));
             getCode->setEnabled(false);
             return window;
         }},
        {QStringLiteral("Login_Wnd_UI-sms"), [] { return loginWindow(1, -1, 1); }},
        {QStringLiteral("Login_Wnd_UI-bound"), [] { return loginWindow(2, -1); }},
        {QStringLiteral("Login_Wnd_UI-signing"),
         [] {
             // Starts the animation and steps it until the logo is hidden, then advances 10 frames
             // and stops it, so the capture shows a fixed frame.
             auto window = loginWindow(3, -1);
             auto *play = window->find<CLoginPlayGif>(QStringLiteral("ui_play_gif"));
             play->start();
             while (!play->logo()->isHidden())
                 play->dropStep();
             for (int i = 0; i < 10; ++i)
                 play->animation()->nextFrame();
             play->stop();
             return window;
         }},
        {QStringLiteral("Login_Users_Wnd"),
         [] {
             // Each of the three saved accounts has only its user name set. The drop-down's height
             // comes from `heightFor(3)`.
             QList<SavedAccount> accounts;
             for (const char *name : {"13800000001", "demo@qinghe.cn", "13800000002"}) {
                 SavedAccount account;
                 account.userName = QString::fromLatin1(name);
                 accounts << account;
             }
             auto dropDown = std::make_unique<CLognComboxWnd>(accounts, nullptr);
             dropDown->create();
             dropDown->setFixedSize(258, CLognComboxWnd::heightFor(int(accounts.size())));
             return dropDown;
         }},
        {QStringLiteral("Main_Chart_Wnd"),
         [] {
             // Copies the current user, changes its nick and sign, and writes it back. The change
             // stays for every later shot.
             kelo::UserModel user = kelo::CUserManager::instance().user();
             user.userNick = "林小禾";
             user.sign = "每天进步一点点";
             kelo::CUserManager::instance().setUser(user);
             // the window's IM events come from a hub that lives as long as the application
             auto *hub = new kelo::im::ImEventHub(kelo::im::ImClient::instance(), qApp);
             return std::make_unique<CMainChatWin>(kelo::ProcessHooks {}, *hub);
         }},
        {QStringLiteral("Main_Chart_Menu"), make<CMainMenuWnd>},
        {QStringLiteral("SystemSet_Wnd"), make<CSystemSetWnd>},
        {QStringLiteral("Chart_Unread_Msg_Wnd"),
         [] {
             auto popup = std::make_unique<CMessageShowWnd>();
             // Shows two unread sessions, with unread counts of 3 and 12, placed at (400,590).
             popup->showFor({{"t101", 1, QStringLiteral("青禾会计班 2 群"), {}, 3},
                             {"teacher1", 0, QStringLiteral("王老师"), {}, 12}},
                            QPoint(400, 590));
             return popup;
         }},
        {QStringLiteral("Chart_Wnd"), [] { return chatWindow(-1); }},
        {QStringLiteral("Chart_Wnd-announcements"), [] { return chatWindow(0); }},
        {QStringLiteral("Chart_Wnd-history"), [] { return chatWindow(1); }},
        {QStringLiteral("Chart_Wnd-composer"), composingChat},
        {QStringLiteral("Chart_AT_Wnd"), mentionPicker},
        {QStringLiteral("Face_Wnd"), [] { return std::make_unique<kelo::chat::CFaceWnd>(); }},
        {QStringLiteral("Face_Wnd-stickers"),
         [] {
             auto face = std::make_unique<kelo::chat::CFaceWnd>();
             // Opens tab 1 instead of the face window's starting tab.
             face->selectTab(1);
             return face;
         }},
        {QStringLiteral("Chart_Wnd-voice"), voiceChatWindow},
        {QStringLiteral("AboutUS_Wnd"), make<CAboutWnd>},
        {QStringLiteral("FeedBack_Wnd"), make<CFeedBackWnd>},
        {QStringLiteral("Class_Wnd"), [] { return classWindow(1, kTwoClasses); }},
        {QStringLiteral("Class_Wnd-novip"),
         [] { return classWindow(1, R"({"success":200,"result":{"vipInfo":false,"skuCode":""}})"); }},
        {QStringLiteral("Class_Wnd-noclass"),
         [] { return classWindow(1, R"({"success":200,"result":{"vipInfo":true,"classList":[]}})"); }},
        {QStringLiteral("Class_Wnd-nonetwork"), [] { return classWindow(1, R"({"success":204})"); }},
        {QStringLiteral("Class_Wnd-schedule"), scheduleWindow},
        {QStringLiteral("Class_Date_Course_Wnd"), dayCourses},
        {QStringLiteral("Class_ClassUI_Class_List"),
         [] {
             auto menu = std::make_unique<CClassMenuWnd>();
             menu->setClasses(demoClasses(12));
             return menu;
         }},
        {QStringLiteral("Homework_Wnd"),
         [] {
             // The parameters are static so the pointer handed to `setContent` stays valid after
             // the lambda returns.
             static const learning::HomeWorkParam param = demoHomework();
             auto window = std::make_unique<CHomeWorkWmd>();
             window->setContent(true, &param, QStringLiteral("直播课作业解析"));
             return window;
         }},
        {QStringLiteral("Homework_Wnd-message"),
         [] {
             auto window = std::make_unique<CHomeWorkWmd>();
             // With false and a null parameter, the window gets only the message text.
             window->setContent(false, nullptr, QStringLiteral("课程结束后才能做作业"));
             return window;
         }},
        {QStringLiteral("Msg_Class_Fenqi"),
         [] {
             auto notice = std::make_unique<CMessageClassExpired>();
             // The text carries a line break, and the pay link is passed as the second argument.
             notice->setContent(QStringLiteral("您的课程为分期付款\n补齐全款才可以享受全部特权"), QStringLiteral("https://example.cn/pay"));
             return notice;
         }},
        {QStringLiteral("Class_Course_List"), [] { return courseList(""); }},
        {QStringLiteral("Class_VideoUI"), videoView},
        {QStringLiteral("MessageBox_Wnd-video-locked"), lockedVideoBox},
        {QStringLiteral("Class_NoteUI-cards"), noticeCards},
        {QStringLiteral("Class_Data"), materialsView},
        {QStringLiteral("Class_Course_List-expired"), [] { return courseList(R"("classExpire":true,)"); }},
        {QStringLiteral("Class_Course_List-suspended"), [] { return courseList(R"("isSuspend":1,)"); }},
        {QStringLiteral("Class_Course_List-fenqi301"), [] { return courseList(R"("classFenqiIndex":301,)"); }},
        {QStringLiteral("Class_Audit_Wnd"), offline<CAuditClassWnd>},
        {QStringLiteral("Class_Update_Wnd"), offline<CClassUpdateWnd>},
        {QStringLiteral("App_Update"),
         [] {
             // a window whose download has not begun: the progress as it first shows
             return std::make_unique<CUpdateKeloChat>(update::UpdateTarget {}, CUpdateKeloChat::Hooks {},
                                                      DesktopOpener::desktop());
         }},
    };
    // Returns a reference to the static list, which lives until the program ends.
    return shots;
}

} // namespace kelo::shots
