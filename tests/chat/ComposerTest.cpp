// The composer against the devserver and its broker, between two accounts: the student's chat windows send
// texts with emoticons and mentions, pictures, files and stickers; the teacher's own IM client receives them.
// Also the @-picker, the face window, the input box's keys and limit, the sensitive-word rule, refusals, and
// a muted member's bubble.
#include "tests/chat/TestText.h"
#include "chat/CChartWnd.h"
#include "chat/ChatNames.h"
#include "chat/ChatWindows.h"
#include "chat/Emoticons.h"
#include "chat/MessageDelegate.h"
#include "chat/VChatUI.h"
#include "chat/composer/CAtListWnd.h"
#include "chat/composer/CFaceWnd.h"
#include "chat/composer/CKeloRichEdit.h"
#include "chat/composer/ChatComposer.h"
#include "chat/model/ChatText.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Json.h"
#include "platform/base/Paths.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImEventHub.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "tests/devserver/DevServerProcess.h"
#include "tests/support/AdminClient.h"
#include "tests/support/MessageBoxAnswer.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <csignal>
#include <future>
#include <mutex>

using namespace kelo;
using namespace kelo::chat;

namespace {

// The student account is the one signed into the application's own IM client, and lastOwn picks
// out rows by matching this sender.
constexpr char kStudent[] = "stu10001";
// The teacher account is signed into the Peer client and also serves as the one-to-one chat id in
// the tests.
constexpr char kTeacher[] = "tea101_1"; // 陈老师, a manager of t101
// The team chat id: the team window hides the file button, and a file pasted there produces no
// file message.
constexpr char kTeam[] = "t101";

using kelo::test::u;

// Typed characters, one key event each (the way an input method commits them is not needed here).
void type(QWidget *widget, const QString &text)
{
    // Each QChar of the UTF-16 string goes out as its own key click, carrying the character as the
    // event text with Key_unknown as the key.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// Reads a whole file so that sent and downloaded copies can be compared byte for byte.
QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    // If the file cannot be opened, a fixed placeholder comes back instead of an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The teacher: a second IM client with its own data folder, recording what it receives.
class Peer
{
public:
    // The Peer's client: start sets it up, ComposerTest::signIn logs it in, and the tests then use
    // it to download media and to send messages to the student.
    im::ImClient client;

    // Returns a copy taken under the lock, so the receive callback's push_back cannot change the
    // vector while a caller walks it.
    std::vector<im::ImMessage> received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // Gives the first message of that type in arrival order, or nullopt when none has come, and
    // searches a fresh copy each call.
    std::optional<im::ImMessage> receivedOf(int type)
    {
        for (const im::ImMessage &msg : received())
            if (msg.type == type)
                return msg;
        return std::nullopt;
    }
    // Called from cleanup after every test, so that receivedOf and received only see what arrived
    // during the current test.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_received.clear();
    }
    // Must run before signIn for this client: init gets a data root of its own, and only then is
    // the receive callback registered.
    void start(const std::string &dataRoot)
    {
        im::ImConfig config;
        config.dataRoot = dataRoot;
        client.init("KeloDataApp", config);
        // The callback captures this and appends each incoming message under the same mutex that
        // received() takes.
        client.regReceiveCb([this](const im::ImMessage &msg) {
            std::lock_guard lock(m_mutex);
            m_received.push_back(msg);
        });
    }

private:
    // Guards m_received, which the receive callback writes and the test methods read.
    std::mutex m_mutex;
    std::vector<im::ImMessage> m_received;
};

// The devserver's broker: the mosquitto process whose configuration lies in the server's state folder (0 when
// there is none).
pid_t brokerOf(const std::string &stateDir)
{
    // Lists every directory under /proc; entries that are not processes have no readable cmdline
    // and are skipped by the open check.
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // cmdline holds the arguments separated by NUL bytes, so splitting on '\0' yields one
        // element per argument plus a trailing empty one.
        const QList<QByteArray> args = file.readAll().split('\0');
        // Only the program name and the third argument are checked; the first process whose third
        // argument starts with the state folder is taken, and args[1] is never examined.
        if (args.size() >= 3 && args[0].endsWith("mosquitto") && args[2].startsWith(QByteArray::fromStdString(stateDir)))
            return entry.toInt();
    }
    return 0;
}

// Clicks over the row of a message, as a user looking for an action would, until the delegate reports a file
// action; returns the actions reported (empty when none was hit).
QList<QList<QVariant>> clickFileActionOf(VChatUI *chat, const std::string &clientMsgId)
{
    // The row is found by client message id; the model index it yields is used for scrolling and
    // for the row's rectangle.
    QListView *list = chat->listView();
    const QModelIndex index = chat->model().index(chat->model().rowOf(clientMsgId), 0);
    // Scrolling comes first because visualRect is given in viewport coordinates, and clicks aimed
    // at a row outside the viewport would hit nothing.
    list->scrollTo(index);
    const QRect row = list->visualRect(index);
    QSignalSpy spy(qobject_cast<MessageDelegate *>(list->itemDelegate()), &MessageDelegate::fileClicked);
    // Starts 2 px inside the bottom-right corner and steps up by 4 px and left by 6 px, stopping
    // at the first click that makes the delegate emit fileClicked.
    for (int y = row.bottom() - 2; y > row.top() && spy.isEmpty(); y -= 4)
        for (int x = row.right() - 2; x > row.left() && spy.isEmpty(); x -= 6)
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(x, y));
    // A QSignalSpy is a list of the recorded signals' argument lists, and each inner list holds
    // the message and the FileAction that were emitted.
    return spy;
}

// Turns a callback API into a blocking wait: start receives a completion function, and the result
// is returned, or nullopt after 20 s.
template<typename Result, typename Start>
std::optional<Result> waitFor(Start start)
{
    // The promise lives in a shared_ptr so that the copyable completion lambda can hold it, and it
    // stays alive even if the callback fires after the wait has timed out.
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    start([promise](Result r) { promise->set_value(std::move(r)); });
    // wait_for blocks this thread without running the Qt event loop, so the callback has to be
    // invoked from another thread or synchronously inside start.
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

} // namespace

// Qt runs the private slots in declaration order and calls cleanup after each one, so the team
// mute in one test is undone within that same test.
class ComposerTest : public QObject
{
    Q_OBJECT
    testing::DevServerProcess m_server;
    // Wraps the application's IM client singleton and is handed to ChatWindows before any window
    // opens; the unique_ptr keeps it alive as long as the test object.
    std::unique_ptr<im::ImEventHub> m_hub;
    Peer m_teacher;
    // Holds the teacher's data root, the files written for sending and the downloaded copies, all
    // removed with the test object.
    QTemporaryDir m_files;

    // Asks the devserver's admin API for the account's appKey and token, logs the given client in,
    // and returns the login code, or -1 when no answer comes within 20 s.
    int signIn(im::ImClient &client, const std::string &account)
    {
        Json::Value body;
        body["account"] = account;
        const Json::Value credentials = testing::AdminClient(m_server).post("/__admin/im/account", body);
        const auto code = waitFor<int>([&](std::function<void(int)> done) {
            client.login(json::textOf(credentials, "appKey"), account, json::textOf(credentials, "token"),
                         [done](const im::LoginResult &r) {
                             // The login callback can report several steps; only a failure at any
                             // step, or success at the final login step, ends the wait.
                             if (r.code != im::kResSuccess || r.step == im::kStepLogin)
                                 done(r.code);
                         });
        });
        return code.value_or(-1);
    }

    // Returns nullptr when no window opens or its first page of messages is not shown within 10 s;
    // calling it again for an open conversation returns the same window.
    CChartWnd *openChat(const std::string &id, bool team)
    {
        CChartWnd *window = ChatWindows::open(id, team, QString::fromStdString(id));
        if (!window || !QTest::qWaitFor([window] { return window->chat()->model().firstPageShown(); }, 10000))
            return nullptr;
        window->activateWindow();
        return window;
    }

    // Walks from the newest row backwards and returns the latest message entry sent by the student
    // with that type, or nullptr; tests copy fields out or call it again after each wait.
    static const MessageListModel::Entry *lastOwn(VChatUI *chat, int type)
    {
        for (int row = chat->model().rowCount() - 1; row >= 0; --row) {
            const auto &e = chat->model().entry(row);
            if (e.kind == MessageListModel::Kind::Message && e.msg.sender == kStudent && e.msg.type == type)
                return &e;
        }
        return nullptr;
    }

    // Gives an empty path if the file cannot be opened or is written only in part.
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

    // A fixed 64×48 picture, green with a 20×20 red square, placed on the clipboard to be pasted.
    static QImage testPicture()
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(0x47, 0xc8, 0x8a));
        QPainter(&image).fillRect(10, 10, 20, 20, Qt::red);
        return image;
    }

private slots:
    void initTestCase()
    {
        // The devserver must be running before anything else, since the deployment file and the
        // admin endpoints both come from it.
        QVERIFY2(m_server.start(), m_server.error().c_str());
        QVERIFY(m_files.isValid());
        // Loads the deployment settings file that the devserver provides, before the IM client is
        // initialised and before any window opens.
        DeploySettings::setCurrent(DeploySettings::fromFile(QString::fromStdString(m_server.deployFile())));
        UserModel user;
        user.userId = "10001";
        user.ticket = "TK-composer";
        CUserManager::instance().setUser(user);
        CUserManager::instance().setImAccount(kStudent);
        // The student's IM data folder is wiped before init, so that local history from earlier
        // runs does not appear as rows.
        QDir(Paths::imDataRoot()).removeRecursively();
        im::ImConfig config;
        config.ackTimeout = std::chrono::seconds(3); // so that the time-out case waits 3 s, not 10
        QVERIFY(im::ImClient::instance().init("KeloDataApp", config));
        // The hub is built over the singleton and given to ChatWindows before any chat window is
        // opened.
        m_hub = std::make_unique<im::ImEventHub>(im::ImClient::instance());
        ChatWindows::setImEvents(m_hub.get());
        ChatWindows::registerControls();
        QCOMPARE(signIn(im::ImClient::instance(), kStudent), int(im::kResSuccess));
        // The teacher's data root is a folder inside the temporary directory, kept apart from the
        // student's Paths::imDataRoot.
        m_teacher.start(m_files.filePath(QStringLiteral("teacher")).toStdString());
        QCOMPARE(signIn(m_teacher.client, kTeacher), int(im::kResSuccess));
    }

    void cleanupTestCase()
    {
        // Windows are closed before the teacher client is cleaned up.
        ChatWindows::closeAll();
        m_teacher.client.cleanup();
    }

    void cleanup()
    {
        ChatWindows::closeAll();
        // Closing may finish later, so the count is polled until every window is gone; drafts do
        // not survive this, as eachOpenWindowKeepsItsDraft relies on.
        QTRY_COMPARE(ChatWindows::openCount(), 0);
        m_teacher.clear();
    }

    // "@" opens the picker over the managers, typing filters it, Enter inserts the mention; an emoticon from
    // the face window goes in as a picture; the teacher receives the tags, the mention and the force push.
    void aTextWithAnEmoticonAndAMentionReachesTheTeacher()
    {
        CChartWnd *window = openChat(kTeam, true);
        QVERIFY(window);
        CKeloRichEdit *input = window->chat()->input();
        // The display name must be loaded first, because the picker's filter and the inserted
        // mention both use it.
        QTRY_COMPARE_WITH_TIMEOUT(ChatNames::instance().displayName(kTeacher), u("陈老师"), 10000);
        type(input, u("请"));
        QTest::keyClick(input, Qt::Key_At, Qt::ShiftModifier, 0);
        QTRY_VERIFY_WITH_TIMEOUT(input->picker() && input->picker()->isVisible(), 10000);
        QVERIFY(input->picker()->rows() >= 1);
        type(input, u("陈"));
        QTRY_COMPARE(input->picker()->rows(), 1);
        // While the picker is visible, Enter inserts the mention instead of sending, replacing the
        // typed '@' and filter character with "@name " plus a space before it.
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(!input->picker()->isVisible());
        QCOMPARE(input->toPlainText(), u("请 @陈老师 "));

        CFaceWnd *face = window->chat()->composer()->faceWindow();
        const auto emojis = face->findChildren<QToolButton *>(QStringLiteral("btn_emoji"));
        // The face window has one emoji button for each catalogue entry.
        QCOMPARE(emojis.size(), qsizetype(Emoticons::catalogue().size()));
        emojis.front()->click();
        QVERIFY(!face->isVisible());
        const QString tag = Emoticons::catalogue().front().tag;
        QCOMPARE(input->toPlainText().count(QChar::ObjectReplacementCharacter), 1); // a picture, not its tag
        type(input, u("看作业"));
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(input->toPlainText().isEmpty());

        // On the wire, the emoticon appears as its catalogue tag between the mention and the text
        // that follows.
        const std::string expected = (u("请 @陈老师 ") + tag + u("看作业")).toStdString();
        QTRY_VERIFY_WITH_TIMEOUT(m_teacher.receivedOf(im::kMsgText), 10000);
        const im::ImMessage got = *m_teacher.receivedOf(im::kMsgText);
        QCOMPARE(got.content, expected);
        QCOMPARE(got.sender, std::string(kStudent));
        // mentions checks that the server extension names the teacher account as mentioned.
        QVERIFY(mentions(got.serverExt, kTeacher));
        QCOMPARE(got.forcePushContent, u("[有人@我]").toStdString() + expected);
        // Waits up to 10 s for the server's acknowledgement to reach the student's own bubble.
        QTRY_COMPARE_WITH_TIMEOUT(lastOwn(window->chat(), im::kMsgText)->sendCode, int(im::kResSuccess), 10000);
        // Sending empties the mention map together with the text.
        QVERIFY(window->chat()->composer()->input()->mentions().empty());

        // A manager's name offers "AT他/她", which inserts the mention at the caret; a student's offers nothing.
        QVERIFY(!window->chat()->composer()->senderMenu("stu10002", window));
        // The menu returned by senderMenu is owned here through the unique_ptr.
        std::unique_ptr<QMenu> menu(window->chat()->composer()->senderMenu(kTeacher, window));
        QVERIFY(menu);
        auto *at = menu->findChild<QAction *>(QStringLiteral("menu_student_at"));
        QVERIFY(at);
        QCOMPARE(at->text(), u("AT他/她"));
        at->trigger();
        // The input was emptied by the send, so the inserted mention is the whole text, followed
        // by a space.
        QCOMPARE(input->toPlainText(), u("@陈老师 "));
        // The mention map keys the visible "@name" to the account it stands for.
        QCOMPARE(input->mentions().at(u("@陈老师")), std::string(kTeacher));
    }

    // Ctrl+Enter breaks the line ("\r\n" on the wire), Enter sends; nothing beyond 500 characters goes in.
    void keysAndTheLimitOfTheInputBox()
    {
        CChartWnd *window = openChat(kTeacher, false);
        QVERIFY(window);
        CKeloRichEdit *input = window->chat()->input();
        QTest::keyClick(input, Qt::Key_At, Qt::ShiftModifier);
        // The key goes into the input as usual, but a one-to-one chat shows no picker.
        QVERIFY2(!input->picker() || !input->picker()->isVisible(), "no picker in a one-to-one chat");
        // Removes the '@' typed above, so the next checks start from an empty box.
        input->clearAll();
        type(input, u("第一行"));
        QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
        type(input, u("第二行"));
        // Ctrl+Return inserts a line break, which wireText writes as "\r\n".
        QCOMPARE(input->wireText(), u("第一行\r\n第二行"));

        input->clearAll();
        input->insertTextAtCaret(QString(499, QLatin1Char('a')));
        input->insertEmoticon(Emoticons::catalogue().front().tag);
        // An emoticon counts as one character: 499 letters plus one emoticon make exactly 500.
        QCOMPARE(input->length(), 500);
        type(input, u("bc"));
        input->insertEmoticon(Emoticons::catalogue().front().tag);
        QApplication::clipboard()->setText(u("粘贴"));
        input->paste();
        QCOMPARE(input->length(), 500);
        // Typed letters, a further emoticon and pasted text are all refused once the limit is
        // reached, and the emoticon is written out as its tag.
        QCOMPARE(input->wireText(), QString(499, QLatin1Char('a')) + Emoticons::catalogue().front().tag);
    }

    void emptyTextIsRefusedAndSensitiveTextStaysInTheClient()
    {
        CChartWnd *window = openChat(kTeam, true);
        QVERIFY(window);
        ChatComposer *composer = window->chat()->composer();
        const int rows = window->chat()->model().rowCount();
        QString said;
        // Arranges for the next message box to be answered, with its text stored in said.
        testing::answerNextMessageBox(1, &said);
        composer->input()->insertTextAtCaret(u("   "));
        // Blank-only input is refused with a prompt, cleared from the box, and adds no row.
        QVERIFY(!composer->sendText());
        QCOMPARE(said, u("请输入内容后再发送哦！"));
        QVERIFY(composer->input()->toPlainText().isEmpty());
        QCOMPARE(window->chat()->model().rowCount(), rows);

        // With a sensitive word set, the message below is shown locally as sent with its
        // surrounding spaces trimmed, yet the teacher only ever receives the normal message that
        // follows.
        CSessionManager::instance().setSensitiveWords({u("违禁")});
        composer->input()->insertTextAtCaret(u("  含有违禁词  "));
        QVERIFY(composer->sendText());
        const auto *kept = lastOwn(window->chat(), im::kMsgText);
        QVERIFY(kept);
        QCOMPARE(kept->msg.content, u("含有违禁词").toStdString());
        QCOMPARE(kept->msg.status, int(im::kMsgStatusSent));
        composer->input()->insertTextAtCaret(u("正常"));
        QVERIFY(composer->sendText());
        QTRY_VERIFY_WITH_TIMEOUT(m_teacher.receivedOf(im::kMsgText), 10000);
        QCOMPARE(m_teacher.received().size(), std::size_t(1));
        QCOMPARE(m_teacher.received()[0].content, u("正常").toStdString());
        // Clears the word list so that later tests send freely.
        CSessionManager::instance().setSensitiveWords({});
    }

    // A pasted picture goes out as a picture; the teacher's copy is the same bytes as the one sent.
    void aPastedPictureArrivesByteForByte()
    {
        CChartWnd *window = openChat(kTeam, true);
        QVERIFY(window);
        QApplication::clipboard()->setImage(testPicture());
        // Pasting a picture sends it at once, so its row exists right after the paste returns.
        window->chat()->input()->paste();
        const auto *sent = lastOwn(window->chat(), im::kMsgImage);
        QVERIFY(sent);
        const QString local = QString::fromStdString(sent->msg.localPath);
        QVERIFY(QFileInfo(local).isFile());
        QTRY_VERIFY_WITH_TIMEOUT(m_teacher.receivedOf(im::kMsgImage), 15000);
        const im::ImMessage got = *m_teacher.receivedOf(im::kMsgImage);
        const auto path = waitFor<std::string>([&](std::function<void(std::string)> done) {
            m_teacher.client.downloadMedia(got, m_files.filePath(QStringLiteral("got.png")).toStdString(), {},
                                           [done](int code, const std::string &p) { done(code == 200 ? p : ""); });
        });
        QVERIFY(path && !path->empty());
        // The teacher's download is compared with the local file that the student's message points
        // to.
        QCOMPARE(bytesOf(QString::fromStdString(*path)), bytesOf(local));

        QString said;
        testing::answerNextMessageBox(1, &said);
        // 5242880 bytes is exactly 5×1024×1024; a file of that size is refused, so the limit
        // excludes 5 MB itself.
        const QString big = writeFile(QStringLiteral("big.png"), QByteArray(5242880, 'x'));
        QVERIFY(!window->chat()->composer()->sendPicture(big));
        QCOMPARE(said, u("只支持小于5MB的图片文件！"));
    }

    // Files only in one-to-one chats; the upload reports progress and the teacher gets the same bytes.
    void aFileArrivesByteForByteWithProgress()
    {
        QByteArray bytes(3 * 1024 * 1024, Qt::Uninitialized);
        // Seed 7 makes the content the same on every run; 3 MiB divides by 4, so size/4 quint32
        // values fill every byte.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        // The name has two dots, and the check at the end shows it arrives whole.
        const QString path = writeFile(u("讲义.v2.pdf"), bytes);
        auto *copied = new QMimeData; // a file copied in the file manager: pasted (or dropped) it is sent
        copied->setUrls({QUrl::fromLocalFile(path)});
        // The clipboard takes ownership of the QMimeData, so it is not deleted here.
        QApplication::clipboard()->setMimeData(copied);

        CChartWnd *team = openChat(kTeam, true);
        QVERIFY(team);
        QVERIFY(team->findChild<QPushButton *>(QStringLiteral("btn_send_file"))->isHidden());
        team->chat()->input()->paste();
        QVERIFY2(!lastOwn(team->chat(), im::kMsgFile), "no files in team chats");
        CChartWnd *window = openChat(kTeacher, false);
        QVERIFY(window);
        QVERIFY(!window->findChild<QPushButton *>(QStringLiteral("btn_send_file"))->isHidden());
        window->chat()->input()->paste();
        const auto *sent = lastOwn(window->chat(), im::kMsgFile);
        QVERIFY(sent);
        // The 3 MiB upload gets up to 20 s; once it is acknowledged, the bubble's progress reads
        // 100.
        QTRY_COMPARE_WITH_TIMEOUT(lastOwn(window->chat(), im::kMsgFile)->sendCode, int(im::kResSuccess), 20000);
        QCOMPARE(lastOwn(window->chat(), im::kMsgFile)->progress, 100);
        QTRY_VERIFY_WITH_TIMEOUT(m_teacher.receivedOf(im::kMsgFile), 10000);
        const im::ImMessage got = *m_teacher.receivedOf(im::kMsgFile);
        QCOMPARE(fileAttach(got.attach).name, u("讲义.v2.pdf"));
        // Waits for the download, at most 20 s in waitFor; any HTTP code other than 200 yields an
        // empty path.
        const auto saved = waitFor<std::string>([&](std::function<void(std::string)> done) {
            m_teacher.client.downloadMedia(got, m_files.filePath(QStringLiteral("got.pdf")).toStdString(), {},
                                           [done](int code, const std::string &p) { done(code == 200 ? p : ""); });
        });
        QVERIFY(saved && !saved->empty());
        QVERIFY(bytesOf(QString::fromStdString(*saved)) == bytes);
    }

    // A sticker tab sends at once; a sticker outside the local sets from the teacher is shown as text.
    void stickersGoOutAtOnceAndOnlyLocalOnesAreShownAsStickers()
    {
        CChartWnd *window = openChat(kTeacher, false);
        QVERIFY(window);
        CFaceWnd *face = window->chat()->composer()->faceWindow();
        // Tab 0 holds the emoticons, and there is one further tab for each sticker set.
        QCOMPARE(face->tabCount(), 1 + int(Emoticons::stickerSets().size()));
        face->selectTab(1);
        const auto stickers = face->findChildren<QToolButton *>(QStringLiteral("btn_sticker"));
        QVERIFY(!stickers.isEmpty());
        // Clicking a sticker sends it with no Enter; the attachment names the set and the sticker,
        // and the content is a text placeholder.
        stickers.front()->click();
        const Emoticons::StickerSet set = Emoticons::stickerSets().front();
        QTRY_VERIFY_WITH_TIMEOUT(m_teacher.receivedOf(im::kMsgCustom), 10000);
        const im::ImMessage got = *m_teacher.receivedOf(im::kMsgCustom);
        QCOMPARE(got.attach, stickerJson(set.name, set.stickers.front()));
        QCOMPARE(got.content, u("[贴图]").toStdString());

        // The teacher sends two stickers to the student: one whose name is in the first local set,
        // and one named "not_ours", which matches none. Their ids let the rows be found.
        for (const std::string &chartlet : {set.stickers.front().toStdString(), std::string("not_ours")}) {
            im::ImMessage msg;
            msg.clientMsgId = "sticker-" + chartlet;
            msg.sessionType = im::SessionType::P2P;
            msg.sessionId = msg.receiver = kStudent;
            msg.sender = kTeacher;
            msg.time = QDateTime::currentMSecsSinceEpoch();
            msg.type = im::kMsgCustom;
            msg.content = u("[贴图]").toStdString();
            msg.attach = stickerJson(set.name, QString::fromStdString(chartlet));
            m_teacher.client.sendMsg(msg);
        }
        // Waits for both rows to appear in the student's one-to-one window.
        QTRY_VERIFY_WITH_TIMEOUT(window->chat()->model().rowOf("sticker-not_ours") >= 0
                                     && window->chat()->model().rowOf("sticker-" + set.stickers.front().toStdString()) >= 0,
                                 10000);
        const auto shown = [window](const std::string &id) {
            return MessageDelegate::shownType(window->chat()->model().entry(window->chat()->model().rowOf(id)).msg);
        };
        // A sticker known locally is drawn as a sticker, while an unknown one falls back to being
        // shown as text.
        QCOMPARE(shown("sticker-" + set.stickers.front().toStdString()), int(im::kMsgCustom));
        QCOMPARE(shown("sticker-not_ours"), int(im::kMsgText));
    }

    // A muted member's sticker comes back refused: the bubble carries 802.
    void aMutedMembersMessageShowsTheMutedMark()
    {
        CChartWnd *window = openChat(kTeam, true);
        QVERIFY(window);
        Json::Value body;
        body["teamId"] = kTeam;
        body["account"] = kStudent;
        // The first post leaves "mute" out, and the chat then reports the member as muted; the
        // later post sends false to lift it.
        QVERIFY(json::boolOf(testing::AdminClient(m_server).post("/__admin/team/mute", body), "ok"));
        QTRY_VERIFY_WITH_TIMEOUT(window->chat()->muted(), 10000);
        const Emoticons::StickerSet set = Emoticons::stickerSets().front();
        // The composer still sends while the member is muted; the server refuses the sticker with
        // kResMuted, and the bubble ends as failed.
        window->chat()->composer()->sendSticker(stickerJson(set.name, set.stickers.front()));
        QTRY_COMPARE_WITH_TIMEOUT(lastOwn(window->chat(), im::kMsgCustom)->sendCode, int(im::kResMuted), 15000);
        QCOMPARE(lastOwn(window->chat(), im::kMsgCustom)->msg.status, int(im::kMsgStatusSendFailed));
        body["mute"] = false;
        QVERIFY(json::boolOf(testing::AdminClient(m_server).post("/__admin/team/mute", body), "ok"));
        // Restores the unmuted state and waits for the chat to see it.
        QTRY_VERIFY_WITH_TIMEOUT(!window->chat()->muted(), 10000);
    }
    // The input box writes in the chat font of the client's settings, whatever format the caret had.
    void typedAndInsertedTextIsInTheChatFont()
    {
        // A standalone input box, not inside any chat window.
        CKeloRichEdit input;
        type(&input, u("你好"));
        input.insertEmoticon(Emoticons::catalogue().front().tag);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        bold.setFontUnderline(true);
        bold.setForeground(Qt::red);
        // The caret format is set to bold, underlined and red before typing, and is merged again
        // before the insertion, to show it has no effect.
        input.setCurrentCharFormat(bold);
        type(&input, u("加粗"));
        input.mergeCurrentCharFormat(bold);
        input.insertTextAtCaret(u("插入"));
        QApplication::clipboard()->setText(u("粘贴"));
        input.paste();
        // Image placeholders are removed so that only the text remains to be compared, in the
        // order it was entered.
        QCOMPARE(input.toPlainText().remove(QChar::ObjectReplacementCharacter), u("你好加粗插入粘贴"));
        int texts = 0;
        // Walks the fragments of the first block only; no line break is ever entered, so all the
        // text lies in that block.
        for (auto it = input.document()->begin().begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat())
                continue;
            ++texts;
            const QString what = it.fragment().text();
            QVERIFY2(format.font().families().value(0) == u("微软雅黑"), qPrintable(what));
            QVERIFY2(format.font().pointSize() == 10, qPrintable(what));
            QVERIFY2(format.foreground().color() == QColor(0x33, 0x33, 0x33), qPrintable(what));
            QVERIFY2(!format.font().bold() && !format.font().italic() && !format.font().underline()
                         && !format.font().strikeOut(),
                     qPrintable(what));
        }
        // At least one text fragment must have been checked, so the loop cannot pass without
        // checking anything.
        QVERIFY(texts >= 1);
    }

    // Each conversation's window keeps its unsent text while it is open; a window opened again starts empty.
    void eachOpenWindowKeepsItsDraft()
    {
        CChartWnd *team = openChat(kTeam, true);
        QVERIFY(team);
        type(team->chat()->input(), u("草稿一"));
        CChartWnd *teacher = openChat(kTeacher, false);
        QVERIFY(teacher);
        type(teacher->chat()->input(), u("草稿二"));
        // Opening a conversation that is already open returns the same window and leaves its draft
        // untouched.
        QCOMPARE(openChat(kTeam, true), team);
        QCOMPARE(team->chat()->input()->toPlainText(), u("草稿一"));
        QCOMPARE(teacher->chat()->input()->toPlainText(), u("草稿二"));
        team->close();
        QTRY_COMPARE(ChatWindows::openCount(), 1);
        CChartWnd *again = openChat(kTeam, true);
        QVERIFY(again);
        // A window opened again after closing starts empty: the draft is not kept once its window
        // closes.
        QVERIFY(again->chat()->input()->toPlainText().isEmpty());
        QCOMPARE(teacher->chat()->input()->toPlainText(), u("草稿二"));
    }

    // While the store has not answered, the file bubble offers "停止"; clicking it ends the send as cancelled
    // and the teacher never gets the file.
    void stoppingAnUploadCancelsTheFile()
    {
        Json::Value fault;
        fault["path"] = "/im/attachments";
        fault["delayMs"] = 5000;
        fault["times"] = 1;
        // Delays the next single request to /im/attachments by 5 s, leaving the upload pending
        // long enough for the stop click.
        testing::AdminClient(m_server).post("/__admin/fault", fault);
        CChartWnd *window = openChat(kTeacher, false);
        QVERIFY(window);
        const QString path = writeFile(u("停止.txt"), QByteArray(64 * 1024, 'k'));
        QVERIFY(window->chat()->composer()->sendFile(path));
        const auto *sent = lastOwn(window->chat(), im::kMsgFile);
        QVERIFY(sent);
        // The id is copied at once and used from then on to look up the row.
        const std::string id = sent->msg.clientMsgId;
        const auto actions = clickFileActionOf(window->chat(), id);
        // Exactly one click hit a file action: the stop action, for this message.
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions[0][0].value<im::ImMessage>().clientMsgId, id);
        QCOMPARE(actions[0][1].value<MessageDelegate::FileAction>(), MessageDelegate::FileAction::StopUpload);
        // Stopping ends the send with kResCancelled and leaves the message in the failed state.
        QTRY_COMPARE_WITH_TIMEOUT(lastOwn(window->chat(), im::kMsgFile)->sendCode, int(im::kResCancelled), 10000);
        QCOMPARE(lastOwn(window->chat(), im::kMsgFile)->msg.status, int(im::kMsgStatusSendFailed));
        testing::AdminClient(m_server).remove("/__admin/fault");

        window->chat()->input()->insertTextAtCaret(u("之后"));
        // A text sent afterwards gives a point in time at which to check that no file reached the
        // teacher.
        QVERIFY(window->chat()->composer()->sendText());
        QTRY_VERIFY_WITH_TIMEOUT(m_teacher.receivedOf(im::kMsgText), 10000);
        QVERIFY2(!m_teacher.receivedOf(im::kMsgFile), "a stopped file is never sent");
    }

    // A message the broker does not acknowledge in time fails with 408 on its bubble (the broker is frozen
    // meanwhile). Once it answers, the late message still arrives, and the bubble keeps its failure.
    void anUnacknowledgedMessageShowsTheTimeOut()
    {
        const pid_t broker = brokerOf(m_server.stateDir());
        QVERIFY(broker > 0);
        CChartWnd *window = openChat(kTeacher, false);
        QVERIFY(window);
        // SIGSTOP freezes the broker; with the 3 s ack timeout set in initTestCase, the failure
        // comes well within the 15 s wait.
        QVERIFY(::kill(broker, SIGSTOP) == 0);
        window->chat()->input()->insertTextAtCaret(u("超时"));
        const bool sent = window->chat()->composer()->sendText();
        // The result is stored instead of checked at once, so that SIGCONT always runs before a
        // failed check ends the test and leaves the broker stopped.
        const bool failed = QTest::qWaitFor(
            [&] { return lastOwn(window->chat(), im::kMsgText)->sendCode == int(im::kResTimeout); }, 15000);
        ::kill(broker, SIGCONT);
        QVERIFY(sent);
        QVERIFY(failed);
        QCOMPARE(lastOwn(window->chat(), im::kMsgText)->msg.status, int(im::kMsgStatusSendFailed));
        // Once the broker resumes, the late message still reaches the teacher, while the student's
        // bubble keeps its timeout code.
        QTRY_VERIFY_WITH_TIMEOUT(m_teacher.receivedOf(im::kMsgText), 10000);
        QCOMPARE(lastOwn(window->chat(), im::kMsgText)->sendCode, int(im::kResTimeout));
    }
};

// QTEST_MAIN creates the application object and runs this class's test slots.
QTEST_MAIN(ComposerTest)
#include "ComposerTest.moc"
