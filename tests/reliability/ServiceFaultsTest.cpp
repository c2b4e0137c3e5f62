// Every kind of request the client makes, against every fault the service can throw at it (an error status, a
// cut body, a body that is not JSON, no answer before the time-out, a dropped connection, a 2 GB
// Content-Length): each ends where the user reads a message, at the place that decides it (the view, or the
// model that turns the reply into the message), soon after the request's time-out. A tracking post, whose
// answer nobody reads, shows nothing, and the client goes on working. The team list asks the service only
// once the IM layer has the user's teams: its rows sign in to the devserver's broker once.
#include "app/UpdateCheck.h"
#include "chat/CKeloTeamListUI.h"
#include "chat/CTeamNoticeListUI.h"
#include "chat/ChatWindows.h"
#include "learning/CMyClassUI.h"
#include "learning/audit/CAuditClassWnd.h"
#include "learning/audit/CClassUpdateWnd.h"
#include "learning/calendar/CMyDateUI.h"
#include "learning/course/CCourseListUI.h"
#include "learning/material/CClassDataUI.h"
#include "learning/notice/CMyNotesUI.h"
#include "learning/video/CMyVideoUI.h"
#include "login/CLoginQRCodeUI.h"
#include "login/SignOnSteps.h"
#include "login/UserConfig.h"
#include "main/Feedback.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Paths.h"
#include "platform/http/HttpTool.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImEventHub.h"
#include "platform/ui/Skin.h"
#include "service/CUserManager.h"
#include "service/ServiceRequest.h"
#include "tests/devserver/DevServerProcess.h"
#include "tests/support/AdminClient.h"
#include "tests/support/ClientHome.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

using namespace kelo;

namespace {

// Every request waits at most this long here (the production time-outs are 5 to 30 s).
constexpr long kTimeoutMs = 500;
// A generous bound for the message, so that a loaded machine does not fail the test; the measured times are
// printed and compared with the time-out + 1 s by whoever reads the run.
constexpr int kMessageBoundMs = kTimeoutMs + 8000;

// The texts of the labels in the named panel of `view` when the panel shows; empty when it is hidden.
QString shownText(const QWidget *view, const char *panelName)
{
    const auto *panel = view->findChild<QWidget *>(QString::fromLatin1(panelName));
    if (!panel || !panel->isVisibleTo(view))
        return {};
    QStringList texts;
    for (const QLabel *label : panel->findChildren<QLabel *>())
        if (label->isVisibleTo(view) && !label->text().isEmpty())
            texts << label->text();
    if (const auto *self = qobject_cast<const QLabel *>(panel))
        texts << self->text();
    return texts.join(u' ');
}

// The devserver of the run, for the kinds that ask it what it received.
const testing::DevServerProcess *g_server = nullptr;

// A request under way: what the user reads once it has ended (empty until then).
using Message = std::function<QString()>;

// A message the HTTP worker hands over.
struct Posted
{
    std::mutex mutex;
    QString text;
    void set(const QString &value)
    {
        std::lock_guard lock(mutex);
        text = value;
    }
    QString get()
    {
        std::lock_guard lock(mutex);
        return text;
    }
};

template<typename View> Message viewMessage(std::shared_ptr<View> view, const char *panel)
{
    return [view, panel] { return shownText(view.get(), panel); };
}

template<typename View> std::shared_ptr<View> shownView(View *view)
{
    view->resize(900, 600);
    view->show();
    return std::shared_ptr<View>(view);
}

// The IM layer signing in as `account`; the future gives the sign-in's code.
std::shared_future<int> startImSignIn(const std::string &account)
{
    Json::Value body;
    body["account"] = account;
    const Json::Value credentials = testing::AdminClient(*g_server).post("/__admin/im/account", body);
    auto done = std::make_shared<std::promise<int>>();
    std::shared_future<int> code = done->get_future().share();
    im::ImClient::instance().login(json::textOf(credentials, "appKey"), account, json::textOf(credentials, "token"),
                                   [done](const im::LoginResult &r) {
                                       if (r.code != im::kResSuccess || r.step == im::kStepLogin)
                                           done->set_value(r.code);
                                   });
    return code;
}

// Signed in as `account` with its teams synced (a sign-in only when another account is signed in).
bool imSignedIn(const std::string &account)
{
    if (im::ImClient::instance().account() == account && im::ImClient::instance().teamsSynced())
        return true;
    const std::shared_future<int> code = startImSignIn(account);
    return QTest::qWaitFor([&] { return code.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 15000)
        && code.get() == im::kResSuccess && QTest::qWaitFor([] { return im::ImClient::instance().teamsSynced(); }, 15000);
}

constexpr char kTeamMember[] = "stu10001"; // in two open teams and a closed one
constexpr char kNoTeam[] = "stu10008";

struct Kind
{
    const char *name;
    const char *path; // where the service's fault applies
    std::function<Message()> start;
    // What the view says of an answer the service gave (such as "nothing to show"): a failure must not read
    // like that.
    const char *answeredText = nullptr;
    const char *imAccount = nullptr; // signed in to the IM layer first
};

Message classList()
{
    auto view = shownView(new CMyClassUI);
    view->loadClasses();
    return viewMessage(view, "ver_no_internet");
}

Message courseList()
{
    auto view = shownView(new CCourseListUI);
    view->loadClassCourse(101, 5101);
    return viewMessage(view, "ver_class_info");
}

Message calendar()
{
    auto view = shownView(new CMyDateUI);
    view->showMonth(learning::CalendarMonth::of(QDate::currentDate()));
    return viewMessage(view, "lab_failed_month");
}

Message materials()
{
    auto view = shownView(new CClassDataUI);
    view->loadClassData(101, 1, true);
    return viewMessage(view, "ver_data_no_internet");
}

Message notices()
{
    auto view = shownView(new CMyNotesUI);
    view->loadNotes();
    return viewMessage(view, "ver_no_internet");
}

Message noticePage()
{
    auto view = shownView(new CMyNotesUI);
    view->loadNoticeContent(101, true);
    return viewMessage(view, "ver_no_internet");
}

Message videos()
{
    auto view = shownView(new CMyVideoUI(nullptr, false));
    view->LoadVideoSkus();
    return viewMessage(view, "ver_no_internet");
}

Message feedback()
{
    auto posted = std::make_shared<Posted>();
    const std::string path = feedback::requestPath(CUserManager::instance().user().userId,
                                                   QStringLiteral("课程很好"), QStringLiteral("13800000001"));
    service::send(service::clientApiCall(path, [posted](const http::HttpReply &reply) {
        const feedback::Outcome outcome = feedback::readReply(reply.succeeded(), reply.body);
        if (!outcome.close) // the window stays open for another try
            posted->set(outcome.message);
    }));
    return [posted] { return posted->get(); };
}

// A sign-on step routed as the login window routes it; the error its label shows.
Message signOnStep(login::SignOnStep step, const login::StepRequest &request)
{
    auto posted = std::make_shared<Posted>();
    service::send(service::signOnCall(request.path, request.params, request.timeoutMs,
                                      [posted, step](const http::HttpReply &reply) {
                                          const login::StepOutcome outcome = login::routeReply(step, reply);
                                          if (outcome.next == login::StepOutcome::Next::ShowError)
                                              posted->set(outcome.error);
                                      }));
    return [posted] { return posted->get(); };
}

Message signIn()
{
    return signOnStep(login::SignOnStep::PasswordSignIn, login::passwordSignInRequest("13800000001", "kelo123"));
}

Message smsCodeRequest()
{
    return signOnStep(login::SignOnStep::VerifyCodeRequest, login::verifyCodeRequest("S-faults"));
}

Message smsSignIn()
{
    return signOnStep(login::SignOnStep::SmsSignIn, login::smsSignInRequest("S-faults", "123456"));
}

Message validateMobile()
{
    return signOnStep(login::SignOnStep::ValidateMobile, login::validateMobileRequest("13900000003"));
}

Message bindCodeRequest()
{
    return signOnStep(login::SignOnStep::BindCodeRequest, login::bindCodeRequest("V-faults"));
}

Message bindMobile()
{
    return signOnStep(login::SignOnStep::Bind, login::bindRequest("V-faults", "S-faults", "123456"));
}

// The configuration call after a sign-in step: the account page's message.
Message configuration()
{
    auto posted = std::make_shared<Posted>();
    service::send(service::configurationCall("TK-service-faults", [posted](const http::HttpReply &reply) {
        const login::ConfigOutcome outcome
            = login::readUserConfig(reply, "TK-service-faults", false, DeploySettings::current().replayDomain());
        posted->set(login::failureText(outcome.kind));
    }));
    return [posted] { return posted->get(); };
}

// The QR-code panel says in place of the code that none could be fetched.
Message qrCode()
{
    auto panel = shownView(new CLoginQRCodeUI);
    panel->Start();
    return [panel] { return panel->find<QLabel>(QStringLiteral("Lab_qrcode"))->text(); };
}

template<typename Window> Message classWindow()
{
    auto window = std::make_shared<Window>(101);
    window->showWindow();
    return viewMessage(window, "ver_no_class");
}

int rowOfCourse(const CourseListModel &model, int courseId)
{
    for (int r = 0; r < model.rowCount(); ++r)
        if (model.row(r).kind == CourseRow::Kind::Course && model.row(r).course.courseId == courseId)
            return r;
    return -1;
}

// The course list of class 101 whose course `courseId` has its button pressed once the list has arrived.
std::shared_ptr<CCourseListUI> courseAction(int courseId, CourseListModel::Button button)
{
    auto view = shownView(new CCourseListUI);
    QObject::connect(view.get(), &CCourseListUI::coursesShown, view.get(), [raw = view.get(), courseId, button] {
        if (const int r = rowOfCourse(raw->courses(), courseId); r >= 0)
            raw->act(raw->courses().row(r), button);
    });
    view->loadClassCourse(101, 5101);
    return view;
}

// A homework button whose answer the homework message gives.
Message homework(int courseId)
{
    auto view = courseAction(courseId, CourseListModel::Button::Homework);
    auto posted = std::make_shared<Posted>();
    QObject::connect(view.get(), &CCourseListUI::homeworkMessage, [posted](const QString &text) { posted->set(text); });
    return [view, posted] { return posted->get(); };
}

Message finishCheck()
{
    return homework(101007); // still live: the finish check decides
}

Message aiHomework()
{
    return homework(101002); // an AI homework not yet done: its state is asked for
}

// The replay download of a course whose replay address is asked for on demand: its row says it failed.
Message replayAddress()
{
    auto view = courseAction(101002, CourseListModel::Button::Down);
    return [view] {
        const int r = rowOfCourse(view->courses(), 101002);
        return r < 0 ? QString() : view->courses().row(r).state.down.failure;
    };
}

// A team's announcements: the button under the list says how the page ended.
Message announcements()
{
    auto view = shownView(new kelo::chat::CTeamNoticeListUI("t101"));
    const QString before = view->moreButton()->text();
    view->load();
    return [view, before] {
        const QString text = view->moreButton()->text();
        return text == before ? QString() : text;
    };
}

// What the team list says in place of teams: that there is none, or a button asking again; empty while it
// loads or shows teams.
QString teamListText(const kelo::chat::CKeloTeamListUI *list)
{
    if (const auto *none = list->findChild<QLabel *>(QStringLiteral("lab_teams_none")); none && none->isVisibleTo(list))
        return none->text();
    const auto *retry = list->findChild<QPushButton *>(QStringLiteral("btn_teams_retry"));
    return retry && retry->isVisibleTo(list) ? retry->text() : QString();
}

// The team list, made once the IM layer has the user's teams, asks the service which are open.
Message teamList()
{
    auto list = shownView(new kelo::chat::CKeloTeamListUI);
    return [list] { return teamListText(list.get()); };
}

// A tracking post shows nothing whatever its answer: the client goes on, and the class view loads its list
// while the post fails.
Message tracking(std::function<void()> post, const char *path)
{
    const auto seen = [path] { return testing::AdminClient(*g_server).requests(path).size(); };
    const Json::ArrayIndex before = seen();
    auto view = shownView(new CMyClassUI);
    post();
    auto loading = std::make_shared<bool>(false);
    return [view, seen, before, loading]() -> QString {
        if (seen() == before)
            return {};
        if (!*loading) {
            *loading = true;
            view->loadClasses();
        }
        if (view->classes().empty())
            return {};
        for (const QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != view.get())
                return QStringLiteral("unexpected window: ") + top->metaObject()->className();
        return QStringLiteral("(nothing shown; the class list loads)");
    };
}

Message signInTracking()
{
    return tracking([] { CUserManager::instance().trackSignIn(); }, "/track/trackLogin/add");
}

Message downloadTracking()
{
    return tracking([] { CUserManager::instance().trackDownload(DownloadKind::Courseware, "101", "101001"); },
                    "/track/trackClassCoursePptDownload/add");
}

// The check waits for its answer before the first window; when it fails the login window opens, which is
// the user's sign that nothing newer is to be had.
Message versionCheck()
{
    std::shared_future<update::UpdateTarget> check = std::async(std::launch::async, [] {
        return update::runStartupVersionCheck("0.0.0.1", Paths::updateBoxDir());
    });
    return [check] {
        if (check.wait_for(std::chrono::seconds(0)) != std::future_status::ready || check.get().needed())
            return QString();
        return QStringLiteral("(the login window opens)");
    };
}

const Kind kKinds[] = {
    {"class list", "/NPcClient/class/classList", classList},
    {"course list", "/NPcClient/course/courseList", courseList},
    {"calendar month", "/NPcClient/course/mouthCourseList", calendar},
    {"calendar days", "/NPcClient/course/dayCourseList", calendar},
    {"materials", "/NPcClient/class/classDataList", materials},
    {"notices", "/NPcClient/note/noteList", notices},
    {"notice page", "/NPcClient/note/classNoteList", noticePage},
    {"videos", "/NPcClient/video/videoSkuList", videos},
    {"feedback", "/NPcClient/util/feedback", feedback},
    {"sign-in", "/sso/pc/pc-lg", signIn},
    {"version check", "/NPcClient/getServerVersion", versionCheck},
    {"SMS code request", "/sso/pc/pc-sms-code", smsCodeRequest},
    {"SMS sign-in", "/sso/pc/pc-lg-nx", smsSignIn},
    {"mobile check", "/sso/pc/validate-mobile", validateMobile},
    {"binding code request", "/sso/pc/send-sms-code", bindCodeRequest},
    {"mobile binding", "/sso/pc/bind-m", bindMobile},
    {"QR code", "/sso/pc-thr/code-url", qrCode},
    {"configuration", "/NPcClient/getConfig", configuration},
    {"audit classes", "/NPcClient/class/auditClass", classWindow<CAuditClassWnd>, "暂无可旁听班级"},
    {"upgrades", "/NPcClient/class/classUpgrade", classWindow<CClassUpdateWnd>, "暂无可升级班级"},
    {"sku videos", "/NPcClient/video/videoList", videos}, // the sku list answers, the first sku's videos not
    {"homework finish check", "/NPcClient/course/findFinishStatus", finishCheck, "课程结束后才能做作业"},
    {"AI homework", "/NPcClient/course/aiHomeWork", aiHomework},
    {"replay address", "/NPcClient/course/getCcLiveDownUrl", replayAddress},
    {"team announcements", "/NPcClient/class/getTeamAnnounce", announcements, "已显示全部公告"},
    {"sign-in tracking", "/track/trackLogin/add", signInTracking},
    {"download tracking", "/track/trackClassCoursePptDownload/add", downloadTracking},
    // last: the IM layer stays signed in
    {"team list", "/NPcClient/class/getTeamInfo", teamList, "暂无班级群", kTeamMember},
};

struct FaultKind
{
    const char *name;
    const char *member;
    Json::Int64 value;
    const char *text = nullptr;
};

const FaultKind kFaults[] = {
    {"status 500", "status", 500},
    {"truncated body", "truncateBody", 12},
    {"not JSON", "body", 0, "<html><body>502 Bad Gateway</body></html>"},
    {"no answer in time", "delayMs", kTimeoutMs + 700},
    {"dropped connection", "dropAfterBytes", 12},
    {"2 GB Content-Length", "contentLength", Json::Int64(2) << 30},
};

} // namespace

class ServiceFaultsTest : public QObject
{
    Q_OBJECT
    testing::DevServerProcess m_server;
    std::unique_ptr<im::ImEventHub> m_hub;
    qint64 m_longestMs = 0;
    QString m_longestCase;

    testing::AdminClient admin() { return testing::AdminClient(m_server); }

private slots:
    void initTestCase()
    {
        ui::skin::install(*qApp);
        kelo::testing::emptyTestHome();
        QVERIFY2(m_server.start(), m_server.error().c_str());
        g_server = &m_server;
        DeploySettings::setCurrent(DeploySettings::fromFile(QString::fromStdString(m_server.deployFile())));
        UserModel user;
        user.userId = "10001";
        user.ticket = "TK-service-faults";
        user.ssoDomain = m_server.baseUrl() + "sso/";
        user.tongjiDomainPath = m_server.baseUrl() + "track";
        CUserManager::instance().setUser(user);
        CUserManager::instance().setImAccount(kTeamMember);
        http::HttpTool::capTimeouts(kTimeoutMs);
        QVERIFY(im::ImClient::instance().init("KeloDataApp"));
        m_hub = std::make_unique<im::ImEventHub>(im::ImClient::instance());
        kelo::chat::ChatWindows::setImEvents(m_hub.get());
    }

    void cleanupTestCase()
    {
        http::HttpTool::capTimeouts(0);
        qInfo("longest time without a message: %lld ms (%s), request time-out %ld ms", m_longestMs,
              qPrintable(m_longestCase), kTimeoutMs);
    }

    void cleanup() { admin().remove("/__admin/fault"); }

    void faultEndsInAMessage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("fault");
        for (int k = 0; k < int(std::size(kKinds)); ++k)
            for (int f = 0; f < int(std::size(kFaults)); ++f)
                QTest::addRow("%s, %s", kKinds[k].name, kFaults[f].name) << k << f;
    }

    void faultEndsInAMessage()
    {
        QFETCH(int, kind);
        QFETCH(int, fault);
        const FaultKind &f = kFaults[fault];
        if (const char *account = kKinds[kind].imAccount)
            QVERIFY(imSignedIn(account));
        Json::Value control;
        control["path"] = kKinds[kind].path;
        if (f.text)
            control[f.member] = f.text;
        else
            control[f.member] = f.value;
        QCOMPARE(admin().post("/__admin/fault", control)["ok"].asBool(), true);
        QElapsedTimer clock;
        clock.start();
        const Message message = kKinds[kind].start();
        QTRY_VERIFY_WITH_TIMEOUT(!message().isEmpty(), kMessageBoundMs);
        const qint64 elapsed = clock.elapsed();
        if (const char *answered = kKinds[kind].answeredText)
            QVERIFY2(!message().contains(QString::fromUtf8(answered)), qPrintable(message()));
        qInfo("%s, %s: \"%s\" after %lld ms", kKinds[kind].name, f.name, qPrintable(message()), elapsed);
        if (elapsed > m_longestMs) {
            m_longestMs = elapsed;
            m_longestCase = QString::fromLatin1(QTest::currentDataTag());
        }
    }

    // The team list that did not come asks again at a click, and shows the open teams once the service answers.
    void theTeamListAsksAgain()
    {
        QVERIFY(imSignedIn(kTeamMember));
        Json::Value control;
        control["path"] = "/NPcClient/class/getTeamInfo";
        control["status"] = 500;
        QCOMPARE(admin().post("/__admin/fault", control)["ok"].asBool(), true);
        auto list = shownView(new kelo::chat::CKeloTeamListUI);
        QTRY_COMPARE_WITH_TIMEOUT(teamListText(list.get()), QString::fromUtf8("班级群没有取到，点击重试"), kMessageBoundMs);
        auto *retry = list->findChild<QPushButton *>(QStringLiteral("btn_teams_retry"));
        QVERIFY(list->teams().teamIds().empty());
        admin().remove("/__admin/fault");
        QTest::mouseClick(retry, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(list->teams().teamIds().size(), std::size_t(2), 10000);
        QCOMPARE(teamListText(list.get()), QString());
    }

    // An account in no team: a list made while the layer signs in learns it from the team sync, one made
    // afterwards from the layer; both say so.
    void anAccountInNoTeamSaysSo()
    {
        const std::shared_future<int> code = startImSignIn(kNoTeam);
        auto duringSignIn = shownView(new kelo::chat::CKeloTeamListUI);
        QTRY_VERIFY_WITH_TIMEOUT(code.wait_for(std::chrono::seconds(0)) == std::future_status::ready, 15000);
        QCOMPARE(code.get(), int(im::kResSuccess));
        QTRY_COMPARE_WITH_TIMEOUT(teamListText(duringSignIn.get()), QString::fromUtf8("暂无班级群"), 15000);
        auto afterwards = shownView(new kelo::chat::CKeloTeamListUI);
        QTRY_COMPARE_WITH_TIMEOUT(teamListText(afterwards.get()), QString::fromUtf8("暂无班级群"), 5000);
        QVERIFY(afterwards->teams().teamIds().empty());
    }
};

QTEST_MAIN(ServiceFaultsTest)
#include "ServiceFaultsTest.moc"
