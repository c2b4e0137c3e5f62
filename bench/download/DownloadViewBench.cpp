// The downloads view under load, one run on this machine:
//  - 10,000 finished rows: the time of one search keystroke, from the key to the repainted list (goal: under
//    20 ms), median and worst of a typed word and its erasure;
//  - 50 throttled downloads running at once and updating the unfinished list: the share of the UI thread's
//    time (its CPU time over the wall time) spent while only progress arrives (goal: under 10 %).
// Usage: download_view_bench <kelo-devserver>

#include "BenchRows.h"
#include "controls/Controls.h"
#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/DownloadFolder.h"
#include "download/UnfinishedDownloadsModel.h"
#include "download/view/CMyDownUI.h"
#include "platform/base/Paths.h"
#include "platform/ui/Skin.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

using namespace kelo;

namespace {

// CPU time of the calling thread only, which here is the UI thread.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Sets the user on the download manager, then creates the database for it.
void signIn(const std::string &user)
{
    UserModel model;
    model.userId = user;
    CDownManager::instance().SetUser(model);
    CDbManager::instance().createDb();
}

void searchBench()
{
    signIn("viewbench");
    // Seeded after createDb, because the seeding only inserts rows.
    bench::seedFinishedRows("viewbench", 10000);
    CMyDownUI view;
    view.resize(900, 600);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        std::fprintf(stderr, "the view was not shown\n");
    auto *edit = view.find<QLineEdit>(QStringLiteral("edt_search"));
    QListView *list = view.find<QListView>(QStringLiteral("list_down_loadeds"));
    std::vector<double> ms;
    // One keystroke is timed from the edit, through the queued events, to a synchronous repaint of
    // the list viewport, so painting falls inside the measurement.
    const auto keystroke = [&](auto &&press) {
        QElapsedTimer clock;
        clock.start();
        press();
        QCoreApplication::processEvents();
        list->viewport()->repaint();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
    };
    // "第12讲 课程" is 7 characters, and 7 backspaces follow, so 14 keystrokes are timed; the median
    // is then the 8th smallest.
    for (const QChar c : QStringLiteral("第12讲 课程")) // narrower with each key, then wider again
        keystroke([&] { edit->insert(QString(c)); }); // as an input method commits it (no key events for CJK)
    while (!edit->text().isEmpty())
        keystroke([&] { edit->backspace(); });
    // Sorted, so ms[size / 2] is the median and the last entry the worst.
    std::sort(ms.begin(), ms.end());
    std::printf("search over 10,000 finished rows, per keystroke with the list repainted (goal: under 20 ms)\n");
    std::printf("  median %.2f ms, worst %.2f ms over %zu keystrokes\n", ms[ms.size() / 2], ms.back(), ms.size());
}

// libcurl write callback that discards the reply while reporting every byte consumed.
std::size_t ignore(char *, std::size_t size, std::size_t count, void *)
{
    return size * count;
}

// POSTs a JSON body and discards the reply; the outcome isn't checked.
void post(const QString &url, const QByteArray &json)
{
    CURL *curl = curl_easy_init();
    const QByteArray u = url.toUtf8();
    curl_slist *headers = curl_slist_append(nullptr, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_URL, u.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, json.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &ignore);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
}

int progressBench(const QString &devserver)
{
    QTemporaryDir state;
    QProcess server;
    server.start(devserver, {"--port", "0", "--state", state.path(), "--no-broker"});
    if (!server.waitForStarted() || !server.waitForReadyRead(30000)) {
        std::fprintf(stderr, "the devserver did not start\n");
        return 1;
    }
    // The base URL is read from the devserver's first line, as in the download bench.
    const QString base = QString::fromUtf8(server.readLine()).section(' ', 3, 3);
    constexpr int kTasks = 50;
    constexpr int kRate = 1024 * 1024; // each transfer, bytes per second
    // The devserver's fault endpoint limits transfers of this one file to kRate bytes per second.
    post(base + "__admin/fault",
         QStringLiteral(R"({"path": "/files/video-16m.mp4", "bytesPerSecond": %1})").arg(kRate).toUtf8());

    signIn("progressbench");
    DownloadFolder::CheckDownloadPath(true);
    CDownManager &manager = CDownManager::instance();
    // The running limit equals the task count, so all 50 downloads run at once rather than waiting
    // in the queue.
    manager.setMaxRunning(kTasks);
    CMyDownUI view;
    view.followNotifier(manager.notifier());
    view.resize(900, 600);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view))
        std::fprintf(stderr, "the view was not shown\n");
    view.find<QPushButton>(QStringLiteral("opn_down_loading"))->click();
    for (int i = 0; i < kTasks; ++i)
        manager.AddDownTask(QStringLiteral("progress%1.mp4").arg(i), QStringLiteral("progress%1").arg(i),
                            base + "files/video-16m.mp4", {}, {}, 0, 0, 1, {});
    // Waits up to 30 s for all 50 to run; if they don't, a warning is printed and the measurement
    // still goes ahead.
    if (!QTest::qWaitFor([&] { return manager.runningCount() == kTasks; }, 30000))
        std::fprintf(stderr, "only %d downloads run\n", manager.runningCount());
    QTest::qWait(1000); // every transfer past its start

    QElapsedTimer wall;
    // qWait keeps processing events, so every piece of UI-thread work during the 8 s counts in the
    // CPU difference.
    const double cpuBefore = threadCpuSeconds();
    wall.start();
    QTest::qWait(8000);
    // E.g. 0.4 s of UI-thread CPU over 8 s of wall time gives 0.05, printed as 5.0 %.
    const double share = (threadCpuSeconds() - cpuBefore) / (double(wall.nsecsElapsed()) / 1e9);
    int percent = 0;
    // The mean percentage shown checks that progress really reached the model; max(1, …) avoids
    // dividing by zero when there are no rows.
    for (int i = 0; i < view.unfinishedModel()->rowCount(); ++i)
        percent += view.unfinishedModel()->index(i, 0).data(UnfinishedDownloadsModel::PercentRole).toInt();
    std::printf("%d throttled downloads (1 MB/s each) updating the unfinished list\n", kTasks);
    std::printf("  UI thread busy %.1f %% of 8 s (goal: under 10 %%); mean progress shown %d %%\n", share * 100,
                percent / std::max(1, view.unfinishedModel()->rowCount()));
    // The manager is shut down before the devserver is stopped.
    manager.Shutdown();
    server.terminate();
    server.waitForFinished(10000);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The skin and the custom controls are installed before any view is built.
    ui::skin::install(app);
    controls::registerControls();
    if (argc < 2) {
        std::fprintf(stderr, "usage: download_view_bench <kelo-devserver>\n");
        return 2;
    }
    // The whole home folder is deleted, so both benches start from no stored data.
    QDir(Paths::home()).removeRecursively();
    searchBench();
    return progressBench(QString::fromLocal8Bit(argv[1]));
}
