// The course list of the bench account's class of 1,000 courses (the devserver in this process, on loopback):
//   - the reply received → the list painted, against the anchor: a QListView with a plain painting delegate of
//     the same rows, filled from the same reply (goal < 50 ms);
//   - one scroll step repainted (goal < 8 ms);
//   - the resident memory the view adds with that list open;
//   - loading the class's list from the service until it is shown;
//   - 我的班级 pressed → the course list shown: the class window made as on the first press, its class list
//     and then the current class's course list from the service.
#include "bench/Timing.h"
#include "devserver/DevServer.h"
#include "download/CDbManager.h"
#include "learning/CMyClassUI.h"
#include "learning/CMyClassWnd.h"
#include "learning/course/CCourseListUI.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Json.h"
#include "platform/ui/Skin.h"
#include "service/CUserManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyledItemDelegate>

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

using namespace kelo;

namespace {

long rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// The anchor's delegate: the course name and time of each row, painted as text.
class PlainDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QStringList parts = index.data().toString().split(u'\n');
        painter->drawText(option.rect.adjusted(20, 6, -160, -26), Qt::AlignLeft | Qt::AlignVCenter, parts.value(0));
        painter->drawText(option.rect.adjusted(20, 26, -160, -6), Qt::AlignLeft | Qt::AlignVCenter, parts.value(1));
    }
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return QSize(0, 50); }
};

// The rows of the anchor: name and time of each course, the chapter names.
QStringList anchorRows(const std::string &body)
{
    QStringList rows;
    const auto root = json::parse(body);
    const Json::Value &cc = json::objectOf(json::objectOf(*root, "result"), "classChapter");
    for (const Json::Value &chapter : json::arrayOf(cc, "chapterList")) {
        rows << QString::fromStdString(json::textOf(chapter, "chapterName"));
        for (const Json::Value &c : json::arrayOf(chapter, "courseList"))
            rows << QString::fromStdString(json::textOf(c, "courseName") + "\n" + json::textOf(c, "courseDate") + " "
                                           + json::textOf(c, "courseStartTime"));
    }
    return rows;
}

void anchorShow(QStringListModel &model, QListView &view, const QStringList &rows)
{
    model.setStringList(rows);
    view.doItemsLayout();
    view.viewport()->repaint();
}

// What the main window's 我的班级 does the first time: the class window made and shown on its class tab;
// then the wait until the current class's course list is shown with all its rows.
std::unique_ptr<CMyClassWnd> openClassWindowUntilListShown(int rows)
{
    auto window = std::make_unique<CMyClassWnd>();
    window->showWindow();
    window->SelectTab(CMyClassWnd::Classes);
    const auto *list = qobject_cast<CCourseListUI *>(window->classView()->courseList());
    QElapsedTimer waited;
    waited.start();
    while (list && list->courses().rowCount() < rows && waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!list || list->courses().rowCount() < rows)
        std::fprintf(stderr, "the class window showed no list of %d rows\n", rows);
    return window;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ui::skin::install(app);
    devserver::ServerOptions options;
    options.stateDir = (std::filesystem::temp_directory_path() / "kelo-learning-bench").string();
    options.withBroker = false;
    options.benchCourses = 1000;
    devserver::DevServer server(options);
    std::string error;
    const std::string deploy = options.stateDir + "/kelo-deploy.ini";
    if (!server.start(&error) || !server.writeClientDeploy(deploy, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    DeploySettings::setCurrent(DeploySettings::fromFile(QString::fromStdString(deploy)));
    UserModel user;
    user.userId = "10009";
    CUserManager::instance().setUser(user);
    CDbManager::instance().SetUserId(user.userId);

    httplib::Client client("127.0.0.1", server.port());
    const auto res = client.Post("/NPcClient/course/courseList?userId=10009&classId=900&classStudentId=5900", "",
                                 "application/x-www-form-urlencoded");
    if (!res || res->status != 200) {
        std::fprintf(stderr, "the course list did not come\n");
        return 1;
    }
    const std::string body = res->body;

    const long rssBefore = rssKb();
    CCourseListUI view;
    view.resize(760, 600);
    view.show();
    view.showReply(false, body); // warm-up: pictures, fonts, the database
    QCoreApplication::processEvents();
    const long rssOpen = rssKb();
    if (view.courses().rowCount() < 1000) {
        std::fprintf(stderr, "the list holds %d rows\n", view.courses().rowCount());
        return 1;
    }
    QListView *list = view.listView(false);
    const double shown = kelo::bench::medianMillis(21, [&] {
        view.showReply(false, body);
        list->doItemsLayout();
        list->viewport()->repaint();
    });
    // What the UI thread does when the reply was read on a pool thread, as the view does it.
    const std::optional<ClassChapter> read = readClassChapter(body);
    const double shownRead = kelo::bench::medianMillis(21, [&] {
        view.showReply(false, read);
        list->doItemsLayout();
        list->viewport()->repaint();
    });

    QStringListModel anchorModel;
    QListView anchor;
    anchor.setItemDelegate(new PlainDelegate(&anchor));
    anchor.setModel(&anchorModel);
    anchor.resize(760, 560);
    anchor.show();
    const QStringList rows = anchorRows(body);
    anchorShow(anchorModel, anchor, rows);
    QCoreApplication::processEvents();
    const double anchorShown = kelo::bench::medianMillis(21, [&] { anchorShow(anchorModel, anchor, rows); });
    const double anchorParsed = kelo::bench::medianMillis(21, [&] { anchorShow(anchorModel, anchor, anchorRows(body)); });
    const double parse = kelo::bench::medianMillis(21, [&] { readClassChapter(body); });

    QScrollBar *bar = list->verticalScrollBar();
    bar->setValue(0);
    const int step = 3 * 50; // one wheel notch: three course rows
    const double scroll = kelo::bench::medianMillis(101, [&] {
        bar->setValue(bar->value() + step);
        list->viewport()->repaint();
    });

    int loaded = 0;
    QObject::connect(&view, &CCourseListUI::coursesShown, [&loaded] { ++loaded; });
    const double fromService = kelo::bench::medianMillis(5, [&] {
        const int before = loaded;
        view.loadClassCourse(900, 5900);
        QElapsedTimer waited;
        waited.start();
        while (loaded == before && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    });

    const int rowCount = view.courses().rowCount();
    std::unique_ptr<CMyClassWnd> classWindow = openClassWindowUntilListShown(rowCount); // warm-up: layouts, pictures
    const double fromButton = kelo::bench::medianMillis(
        5, [&] { classWindow.reset(); }, [&] { classWindow = openClassWindowUntilListShown(rowCount); });
    classWindow.reset();

    std::printf("course list of %d rows, reply received -> painted: %.2f ms (goal < 50 ms)\n",
                view.courses().rowCount(), shown);
    std::printf("  of which reading the reply (%zu bytes): %.2f ms\n", body.size(), parse);
    std::printf("  on the UI thread (the reply read on a pool thread): %.2f ms (goal < 50 ms)\n", shownRead);
    std::printf("anchor QListView + painting delegate, same rows given: %.2f ms; ratio %.2f\n", anchorShown,
                shown / anchorShown);
    std::printf("anchor with the rows read from the same reply: %.2f ms; ratio %.2f\n", anchorParsed,
                shown / anchorParsed);
    std::printf("one scroll step (%d px) repainted: %.3f ms (goal < 8 ms)\n", step, scroll);
    std::printf("resident memory added by the list view with the list open: %.1f MB (process %.1f MB)\n",
                double(rssOpen - rssBefore) / 1024.0, double(rssOpen) / 1024.0);
    std::printf("course list requested -> shown, devserver on loopback: %.1f ms\n", fromService);
    std::printf("我的班级 pressed (class window made) -> course list shown, devserver on loopback: %.1f ms\n",
                fromButton);
    server.stop();
    return 0;
}
