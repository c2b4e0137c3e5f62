/*
 * GUI tests for the downloads view CMyDownUI and its finished and unfinished models. Each test
 * seeds task rows into a fresh per-user database through CDbManager, opens the view and drives it
 * through clicks on the delegates' action rectangles or through the view's On* event handlers. It
 * then checks model rows, database records, files on disk and what FakeOpener recorded.
 * initTestCase empties the KELO_HOME folder and installs the fake opener, init switches to a new
 * user with its own database, and cleanup destroys the view. Message boxes are modal, so a test
 * arms whileNextBoxIsOpen before the click that opens one.
 */
#include "controls/CMessageBoxWnd.h"
#include "controls/Controls.h"
#include "download/CDbManager.h"
#include "download/CDownManager.h"
#include "download/FinishedDownloadsModel.h"
#include "download/UnfinishedDownloadsModel.h"
#include "download/view/CMyDownUI.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Paths.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"
#include "tests/service/FakeOpener.h"
#include "tests/support/ClientHome.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kelo;
using State = UnfinishedDownloadsModel::State;

namespace {

// While the next message box is open: runs `meanwhile` (events that arrive during the modal run), then
// answers the box with `result`.
void whileNextBoxIsOpen(std::function<void()> meanwhile, int result, QString *text = nullptr)
{
    // Re-arms itself every 10 ms until a box exists. The timer fires inside the modal loop that
    // the click starts. The lambda holds `text` as a pointer, so the caller's string must outlive
    // the box, which callers ensure by waiting with QTRY.
    QTimer::singleShot(10, [=] {
        CMessageBoxWnd *box = CMessageBoxWnd::current();
        if (!box) {
            whileNextBoxIsOpen(meanwhile, result, text);
            return;
        }
        // The box's message is read from its "msg_content" child before answering, so a test can
        // check what was asked.
        if (text)
            *text = box->findChild<QWidget *>("msg_content")->property("plainText").toString();
        if (meanwhile)
            meanwhile();
        // done() ends the modal run, so the code that opened the box continues with this answer.
        box->done(result);
    });
}

} // namespace

class DownloadsViewTest : public QObject
{
    Q_OBJECT

private:
    // The same singleton the view reads; init points it at a new user's database.
    CDbManager &db = CDbManager::instance();
    // Records URLs and program starts instead of opening anything; CSessionManager uses it from
    // initTestCase on.
    testing::FakeOpener opener;
    // Created by openView after seeding and destroyed in cleanup, so each view loads only that
    // test's rows.
    std::unique_ptr<CMyDownUI> view;
    // Counter that makes each test's user id, and so its database, unique.
    int users = 0;
    int next = 0; // task ids t0001, t0002, … in each test

    // Ends with a slash, which the folder comparison in openingFilesAndFolders relies on.
    QString folder() const { return Paths::home() + "files/"; }

    // A task row; a finished one gets its file on disk. Rows come back newest first in the order added.
    DownTaskRecord seed(const QString &name, int fileStatus, bool withFile = true)
    {
        DownTaskRecord r;
        // Ids are zero-padded to four digits: the first seed of a test is "t0001", and tests use
        // such ids directly.
        r.uid = QStringLiteral("t%1").arg(++next, 4, 10, QLatin1Char('0')).toStdString();
        r.fileName = name.toStdString();
        r.fileUrl = "http://127.0.0.1:9/files/" + name.toStdString();
        r.filePath = (folder() + name).toStdString();
        // Unfinished rows hold 512 of 2048 bytes, which shows as 25 percent.
        r.totleSize = 2048;
        r.currSize = fileStatus == 1 ? 2048 : 512;
        r.fileStatus = fileStatus;
        r.fileTime = "2026-1-5";
        db.SaveDownRecord(r);
        // Passing withFile false leaves a finished record without its file: enough for list tests,
        // and the "gone" case for opening.
        if (withFile && fileStatus == 1) {
            QFile f(folder() + name);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(2048, 'k'));
        }
        return r;
    }
    QListView *list(const char *name) const { return view->find<QListView>(QString::fromLatin1(name)); }
    // Column 0 display text of every row, that is, the file names in model order.
    QStringList shownNames(QAbstractItemModel *model) const
    {
        QStringList names;
        for (int i = 0; i < model->rowCount(); ++i)
            names << model->index(i, 0).data().toString();
        return names;
    }
    // Clicks an action link of the row showing `taskId`, as a user would.
    void click(const char *listName, const QString &taskId, DownAction action)
    {
        QListView *l = list(listName);
        // The row lookup and the delegate kind depend on which model the list shows.
        const bool finished = l->model() == view->finishedModel();
        const int row = finished ? view->finishedModel()->rowOf(taskId) : view->unfinishedModel()->rowOf(taskId);
        // A failed check returns from this helper and marks the test failed.
        QVERIFY(row >= 0);
        const QModelIndex index = l->model()->index(row, 0);
        // Scrolling first keeps the row inside the viewport, so its visual rect is the place
        // actually clicked.
        l->scrollTo(index);
        // An empty rectangle means the row does not offer that action.
        const QRect rect = view->delegate(finished ? DownloadDelegate::Kind::Finished : DownloadDelegate::Kind::Unfinished)
                               ->actionRect(index, l->visualRect(index), action);
        QVERIFY2(!rect.isEmpty(), "the row does not show that action");
        // The click goes to the viewport at the link's centre, the same path a user's click takes
        // through the delegate.
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, rect.center());
    }
    void openView()
    {
        view = std::make_unique<CMyDownUI>();
        view->resize(900, 600);
        view->show();
        // Visibility and geometry checks mean nothing until the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    void showUnfinishedTab()
    {
        view->find<QPushButton>("opn_down_loading")->click();
        // With no unfinished rows the list may stay hidden behind the no-data tip, so that case is
        // allowed.
        QVERIFY(list("list_down_loading")->isVisible() || view->unfinishedModel()->rowCount() == 0);
    }

private slots:
    void initTestCase()
    {
        // emptyTestHome deletes what is in the home folder, so the test refuses to run without
        // one.
        QVERIFY2(!Paths::home().isEmpty(), "KELO_HOME names the folder this test may empty");
        kelo::testing::emptyTestHome();
        QVERIFY(QDir().mkpath(folder()));
        CSessionManager::instance().setOpener(&opener);
    }

    void init()
    {
        UserModel user;
        // A new user id gives a new database, so each test starts with no rows and ids from t0001.
        user.userId = QStringLiteral("viewuser%1").arg(++users).toStdString(); // a fresh database per test
        next = 0;
        CDownManager::instance().SetUser(user);
        QVERIFY(db.createDb());
        // Cleared so that back() and size() refer only to this test's opens.
        opener.urls.clear();
        opener.starts.clear();
    }

    void cleanup() { view.reset(); }

    void cleanupTestCase() { CSessionManager::instance().setOpener(nullptr); }

    // The testers check signals and indexes on each change made below. 15 seeds give 5 unfinished
    // rows (i % 3 == 0) and 10 finished ones.
    void modelsKeepTheirContract()
    {
        for (int i = 0; i < 15; ++i)
            seed(QStringLiteral("m%1.pdf").arg(i), i % 3 == 0 ? 0 : 1);
        FinishedDownloadsModel finished;
        QAbstractItemModelTester finishedTester(&finished, QAbstractItemModelTester::FailureReportingMode::QtTest);
        finished.reload();
        finished.loadMore();
        finished.setSearchText("m1");
        // The first record of GetDownloadedRecords(0, 1) is the newest finished row.
        finished.removeTask(QString::fromStdString(db.GetDownloadedRecords(0, 1).front().uid));
        finished.setSearchText({});
        UnfinishedDownloadsModel unfinished({});
        QAbstractItemModelTester unfinishedTester(&unfinished, QAbstractItemModelTester::FailureReportingMode::QtTest);
        unfinished.reload();
        unfinished.progress(unfinished.taskId(0), 40);
        unfinished.removeTask(unfinished.taskId(0));
        // Waits two batch periods so batched progress updates are emitted while the tester still
        // watches.
        QTest::qWait(2 * UnfinishedDownloadsModel::kBatchMs);
    }

    // Twelve rows and the "more" row; each click on it adds a page, and the "more" row goes when a page
    // comes back short (with exactly twelve the first click loads nothing and hides it).
    void finishedRowsComeTwelveAtATime_data()
    {
        QTest::addColumn<int>("tasks");
        QTest::addColumn<QList<int>>("shownAfterClicks");
        // Shown counts after each click. The final entry is where the "more" button is hidden.
        QTest::newRow("30 tasks") << 30 << QList<int> {12, 24, 30};
        QTest::newRow("exactly 12") << 12 << QList<int> {12, 12};
        QTest::newRow("5 tasks") << 5 << QList<int> {5};
        QTest::newRow("none") << 0 << QList<int> {0};
    }
    void finishedRowsComeTwelveAtATime()
    {
        QFETCH(int, tasks);
        QFETCH(QList<int>, shownAfterClicks);
        for (int i = 0; i < tasks; ++i)
            seed(QStringLiteral("page%1.pdf").arg(i), 1, false);
        openView();
        auto *more = view->find<QPushButton>("btn_down_more");
        for (int i = 0; i < shownAfterClicks.size(); ++i) {
            // With exactly twelve tasks the click loads nothing, the count stays 12 and the button
            // goes.
            QCOMPARE(view->finishedModel()->rowCount(), shownAfterClicks[i]);
            const bool last = i + 1 == shownAfterClicks.size();
            QCOMPARE(more->isVisible(), !last);
            if (!last)
                QTest::mouseClick(more, Qt::LeftButton);
        }
        // The last seeded task is on top.
        if (tasks > 0)
            QCOMPARE(view->finishedModel()->index(0, 0).data().toString(), QStringLiteral("page%1.pdf").arg(tasks - 1));
    }

    // "%" and "_" keep their LIKE meaning; a quote is only a character; clearing the search restores the list;
    // the selected row stays selected while it is shown.
    void searchFiltersOnEveryKeystroke()
    {
        seed("plain.pdf", 1, false);
        seed("it's.pdf", 1, false);
        seed("a_b.pdf", 1, false);
        seed("100%满分.pdf", 1, false);
        openView();
        auto *edit = view->find<QLineEdit>("edt_search");
        QListView *finished = list("list_down_loadeds");
        // Selects "it's.pdf" (t0002) to check that the selection survives filtering.
        finished->setCurrentIndex(view->finishedModel()->index(view->finishedModel()->rowOf("t0002"), 0));

        // keyClicks types one character at a time, so the search runs for "i", "it" and "it'".
        QTest::keyClicks(edit, "it'");
        QCOMPARE(shownNames(view->finishedModel()), QStringList {"it's.pdf"});
        QCOMPARE(finished->currentIndex().data().toString(), QStringLiteral("it's.pdf"));
        edit->clear();
        QTest::keyClicks(edit, "a_b");
        QCOMPARE(shownNames(view->finishedModel()), QStringList {"a_b.pdf"});
        edit->setText("%");
        // "%" is a LIKE wildcard and matches all four rows.
        QCOMPARE(view->finishedModel()->rowCount(), 4);
        edit->setText("0%满");
        QCOMPARE(shownNames(view->finishedModel()), QStringList {"100%满分.pdf"});
        edit->setText("nothing like it");
        // A search with no match shows the whole list and does not count as searching.
        QCOMPARE(view->finishedModel()->rowCount(), 4); // no result: the whole list again
        QVERIFY(!view->finishedModel()->searching());
        edit->clear();
        QCOMPARE(shownNames(view->finishedModel()),
                 (QStringList {"100%满分.pdf", "a_b.pdf", "it's.pdf", "plain.pdf"}));
        QCOMPARE(finished->currentIndex().data().toString(), QStringLiteral("it's.pdf"));
    }

    // A search that matches many rows shows its first results at once and the rest as the list scrolls down
    // to them: every match once, newest first.
    void manySearchResultsComeAsTheListScrolls()
    {
        // Two full chunks plus 7 matches, and one row that does not match.
        const int matches = 2 * FinishedDownloadsModel::kSearchChunk + 7;
        for (int i = 0; i < matches; ++i)
            seed(QStringLiteral("lecture%1.pdf").arg(i), 1, false);
        seed("other.pdf", 1, false);
        openView();
        view->find<QLineEdit>("edt_search")->setText("lecture");
        QCOMPARE(view->finishedModel()->rowCount(), FinishedDownloadsModel::kSearchChunk);
        QListView *finished = list("list_down_loadeds");
        // At most ten scrolls. Each must load the next chunk, or everything, and QTRY waits for
        // that load to arrive.
        for (int i = 0; i < 10 && view->finishedModel()->rowCount() < matches; ++i) {
            finished->scrollToBottom();
            QTRY_VERIFY(view->finishedModel()->rowCount() > FinishedDownloadsModel::kSearchChunk * (i + 1)
                        || view->finishedModel()->rowCount() == matches);
        }
        QStringList expected;
        // Newest first means the highest index first.
        for (int i = matches - 1; i >= 0; --i)
            expected << QStringLiteral("lecture%1.pdf").arg(i);
        QCOMPARE(shownNames(view->finishedModel()), expected);
    }

    // A finished download started again leaves the finished list at once and shows among the unfinished;
    // when it ends it is back on top of the finished list.
    void eventsMoveRowsBetweenTheLists()
    {
        const DownTaskRecord a = seed("again.pdf", 1, false);
        seed("other.pdf", 1, false);
        openView();
        // Starts the task again: the database holds it as unfinished, then the view gets the add
        // event.
        DownTaskRecord running = a;
        running.fileStatus = 0;
        db.SaveDownRecord(running);
        view->OnDownAddTask(running);
        QCOMPARE(shownNames(view->finishedModel()), QStringList {"other.pdf"});
        QCOMPARE(view->unfinishedModel()->rowOf("t0001"), 0);
        // The record is finished again in the database before OnDownFinished arrives.
        db.SaveDownRecord(a);
        view->OnDownFinished("t0001");
        QCOMPARE(shownNames(view->finishedModel()), (QStringList {"again.pdf", "other.pdf"}));
        QCOMPARE(view->unfinishedModel()->rowCount(), 0);
        showUnfinishedTab();
        // An empty unfinished list shows the no-data tip.
        QVERIFY(view->find<QWidget>("tip_nodata_loading")->isVisible());
    }

    // What each row shows and offers, by the events it had.
    void unfinishedRowsShowTheirState()
    {
        const QString idle = QString::fromStdString(seed("idle.mp4", 0).uid);
        const QString failed = QString::fromStdString(seed("failed.mp4", -1).uid);
        const QString waits = QString::fromStdString(seed("waits.mp4", 0).uid);
        const QString broken = QString::fromStdString(seed("broken.mp4", 0).uid);
        const QString retries = QString::fromStdString(seed("retries.mp4", 0).uid);
        openView();
        showUnfinishedTab();
        UnfinishedDownloadsModel *m = view->unfinishedModel();
        // Events that arrive after the view is open: waiting, failure then a progress of -1, and
        // retry attempt 2 after 30000 ms.
        view->OnDownWaiting(db.GetDownRecord(waits.toStdString()));
        view->OnDownFailed(broken, "服务器拒绝下载 (HTTP 404)");
        // After a failure, a progress of -1 leaves the row Idle, but it keeps the failure text, as
        // the table below expects.
        view->OnDownProgress(-1, broken);
        view->OnDownRetrying(retries, 2, 30000);
        struct Expect
        {
            QString id;
            State state;
            QString status;
            DownAction action;
        };
        // Each state offers exactly one of Start, Pause and Retry; the loop checks that the other
        // two are absent.
        const QList<Expect> expected = {
            {idle, State::Idle, "已暂停", DownAction::Start},
            {failed, State::Failed, "", DownAction::Retry},
            {waits, State::Waiting, "等待中", DownAction::Pause},
            {broken, State::Idle, "服务器拒绝下载 (HTTP 404)", DownAction::Start},
            {retries, State::Retrying, "网络中断，30 秒后第 2 次重试", DownAction::Pause},
        };
        auto *delegate = view->delegate(DownloadDelegate::Kind::Unfinished);
        for (const Expect &e : expected) {
            const QModelIndex index = m->index(m->rowOf(e.id), 0);
            QCOMPARE(index.data(UnfinishedDownloadsModel::StateRole).value<State>(), e.state);
            QCOMPARE(index.data(UnfinishedDownloadsModel::StatusTextRole).toString(), e.status);
            QCOMPARE(index.data(UnfinishedDownloadsModel::PercentRole).toInt(), 25);
            // A full-width row of the delegate's height, independent of the list's geometry.
            const QRect row(0, 0, 900, DownloadDelegate::kRowHeight);
            QVERIFY(!delegate->actionRect(index, row, e.action).isEmpty());
            for (DownAction other : {DownAction::Start, DownAction::Pause, DownAction::Retry}) {
                if (other != e.action)
                    QVERIFY(delegate->actionRect(index, row, other).isEmpty());
            }
        }
    }

    // The box is modal and events keep coming while it is open: the delete acts on the row it was opened for.
    void deletingActsOnTheRowTheBoxWasOpenedFor()
    {
        const QString first = QString::fromStdString(seed("first.mp4", 0).uid);
        const QString second = QString::fromStdString(seed("second.mp4", 0).uid);
        const QString third = QString::fromStdString(seed("third.mp4", 0).uid);
        openView();
        showUnfinishedTab();
        // While the box is open, the first row finishes and leaves, so third moves up a row. The
        // delete must still hit third, by its id.
        whileNextBoxIsOpen([&] { view->OnDownFinished(first); }, CMessageBoxWnd::Confirmed); // rows move up
        click("list_down_loading", third, DownAction::DeleteTask);
        // QTRY, because the delete happens only after the modal run returns.
        QTRY_VERIFY(view->unfinishedModel()->rowOf(third) < 0);
        QCOMPARE(view->unfinishedModel()->rowOf(second), 0);
        // An empty uid means the record is gone.
        QVERIFY(db.GetDownRecord(third.toStdString()).uid.empty());
        QVERIFY(!db.GetDownRecord(second.toStdString()).uid.empty());
    }

    void deletingAFinishedRowWhileAnotherArrivesOnTop_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("fileKept");
        // Confirmed removes only the row; ConfirmedWithDelete also removes the file.
        QTest::newRow("row only") << int(CMessageBoxWnd::Confirmed) << true;
        QTest::newRow("with its file") << int(CMessageBoxWnd::ConfirmedWithDelete) << false;
    }
    void deletingAFinishedRowWhileAnotherArrivesOnTop()
    {
        QFETCH(int, answer);
        QFETCH(bool, fileKept);
        const DownTaskRecord older = seed("older.pdf", 1);
        const DownTaskRecord target = seed("target.pdf", 1);
        openView();
        // Seeded after the view opened, so it is not shown until OnDownFinished puts it on top
        // while the box is open.
        const DownTaskRecord newer = seed("newer.pdf", 1);
        QString text;
        whileNextBoxIsOpen([&] { view->OnDownFinished(QString::fromStdString(newer.uid)); }, answer, &text);
        click("list_down_loadeds", QString::fromStdString(target.uid), DownAction::DeleteFinished);
        QTRY_COMPARE(shownNames(view->finishedModel()), (QStringList {"newer.pdf", "older.pdf"}));
        QCOMPARE(text, QStringLiteral("您确定要删除此项吗？"));
        QVERIFY(db.GetDownRecord(target.uid).uid.empty());
        QCOMPARE(QFile::exists(QString::fromStdString(target.filePath)), fileKept);
        // The other row's file is kept with either answer.
        QVERIFY(QFile::exists(QString::fromStdString(older.filePath)));
    }

    // Files open through the desktop (an argument list, never a shell line); ".ccr" goes to its player from
    // the open button but to the desktop on a double click; a file that is gone says so.
    void openingFilesAndFolders()
    {
        // An empty executable script stands as the ".ccr" player under players/ccr; the saved
        // settings are put back at the end.
        const QString player = Paths::home() + "ccrplayer";
        QFile script(player);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        DeploySettings settings = DeploySettings::current();
        const DeploySettings saved = settings;
        settings.setValue("players/ccr", player);
        DeploySettings::setCurrent(settings);

        // A name with shell characters: the opener must receive it only as a file URL.
        const DownTaskRecord pdf = seed("notes; rm -rf.pdf", 1);
        const DownTaskRecord ccr = seed("lesson.ccr", 1);
        const DownTaskRecord gone = seed("gone.pdf", 1, false);
        openView();
        click("list_down_loadeds", QString::fromStdString(pdf.uid), DownAction::OpenFile);
        QCOMPARE(opener.urls.back(), QUrl::fromLocalFile(QString::fromStdString(pdf.filePath)));
        click("list_down_loadeds", QString::fromStdString(pdf.uid), DownAction::OpenFolder);
        // toLocalFile gives the folder without its trailing slash.
        QCOMPARE(opener.urls.back().toLocalFile() + "/", folder());
        click("list_down_loadeds", QString::fromStdString(ccr.uid), DownAction::OpenFile);
        QCOMPARE(opener.starts.size(), std::size_t(1));
        QCOMPARE(opener.starts.back().program, player);
        // The player gets one argument, "file=" followed by the path.
        QCOMPARE(opener.starts.back().arguments, QStringList {"file=" + QString::fromStdString(ccr.filePath)});
        QListView *l = list("list_down_loadeds");
        const QModelIndex ccrRow = view->finishedModel()->index(view->finishedModel()->rowOf(QString::fromStdString(ccr.uid)), 0);
        // activated is the double-click path, which goes to the desktop and not to the player.
        emit l->activated(ccrRow);
        QCOMPARE(opener.urls.back(), QUrl::fromLocalFile(QString::fromStdString(ccr.filePath)));

        // Kept to prove that a missing file opens nothing.
        const std::size_t opened = opener.urls.size();
        QString text;
        whileNextBoxIsOpen({}, CMessageBoxWnd::Confirmed, &text);
        click("list_down_loadeds", QString::fromStdString(gone.uid), DownAction::OpenFile);
        QTRY_COMPARE(text, QStringLiteral("文件已删除或移动位置!"));
        QCOMPARE(opener.urls.size(), opened);
        DeploySettings::setCurrent(saved);
    }
};

int main(int argc, char **argv)
{
    // The skin and controls are installed before the tests, so the view is built as it is in the
    // application.
    QApplication app(argc, argv);
    ui::skin::install(app);
    controls::registerControls();
    DownloadsViewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DownloadsViewTest.moc"
