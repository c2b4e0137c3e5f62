// The composer against the devserver and its broker, between two accounts: the student's chat windows send
// texts with emoticons and mentions, pictures, files and stickers; the teacher's own IM client receives them.
// Also the @-picker, the face window, the input box's keys and limit, the sensitive-word rule, refusals, and
// a muted member's bubble.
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
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <future>
#include <mutex>

using namespace kelo;
using namespace kelo::chat;

namespace {

constexpr char kStudent[] = "stu10001";
constexpr char kTeacher[] = "tea101_1"; // 陈老师, a manager of t101
constexpr char kTeam[] = "t101";

QString u(const char *text) { return QString::fromUtf8(text); }

// Typed characters, one key event each (the way an input method commits them is not needed here).
void type(QWidget *widget, const QString &text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The teacher: a second IM client with its own data folder, recording what it receives.
class Peer
{
public:
    im::ImClient client;

    std::vector<im::ImMessage> received()
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    std::optional<im::ImMessage> receivedOf(int type)
    {
        for (const im::ImMessage &msg : received())
            if (msg.type == type)
                return msg;
        return std::nullopt;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_received.clear();
    }
    void start(const std::string &dataRoot)
    {
        im::ImConfig config;
        config.dataRoot = dataRoot;
        client.init("KeloDataApp", config);
        client.regReceiveCb([this](const im::ImMessage &msg) {
            std::lock_guard lock(m_mutex);
            m_received.push_back(msg);
        });
    }

private:
    std::mutex m_mutex;
    std::vector<im::ImMessage> m_received;
};

template<typename Result, typename Start>
std::optional<Result> waitFor(Start start)
{
    auto promise = std::make_shared<std::promise<Result>>();
    auto future = promise->get_future();
    start([promise](Result r) { promise->set_value(std::move(r)); });
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

} // namespace

class ComposerTest : public QObject
{
    Q_OBJECT
    testing::DevServerProcess m_server;
    std::unique_ptr<im::ImEventHub> m_hub;
    Peer m_teacher;
    QTemporaryDir m_files;

    int signIn(im::ImClient &client, const std::string &account)
    {
        Json::Value body;
        body["account"] = account;
        const Json::Value credentials = testing::AdminClient(m_server).post("/__admin/im/account", body);
        const auto code = waitFor<int>([&](std::function<void(int)> done) {
            client.login(json::textOf(credentials, "appKey"), account, json::textOf(credentials, "token"),
                         [done](const im::LoginResult &r) {
                             if (r.code != im::kResSuccess || r.step == im::kStepLogin)
                                 done(r.code);
                         });
        });
        return code.value_or(-1);
    }

    CChartWnd *openChat(const std::string &id, bool team)
    {
        CChartWnd *window = ChatWindows::open(id, team, QString::fromStdString(id));
        if (!window || !QTest::qWaitFor([window] { return window->chat()->model().firstPageShown(); }, 10000))
            return nullptr;
        window->activateWindow();
        return window;
    }

    static const MessageListModel::Entry *lastOwn(VChatUI *chat, int type)
    {
        for (int row = chat->model().rowCount() - 1; row >= 0; --row) {
            const auto &e = chat->model().entry(row);
            if (e.kind == MessageListModel::Kind::Message && e.msg.sender == kStudent && e.msg.type == type)
                return &e;
        }
        return nullptr;
    }

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return {};
        return path;
    }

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
        QVERIFY2(m_server.start(), m_server.error().c_str());
        QVERIFY(m_files.isValid());
        DeploySettings::setCurrent(DeploySettings::fromFile(QString::fromStdString(m_server.deployFile())));
        UserModel user;
        user.userId = "10001";
        user.ticket = "TK-composer";
        CUserManager::instance().setUser(user);
        CUserManager::instance().setImAccount(kStudent);
        QDir(Paths::imDataRoot()).removeRecursively();
        QVERIFY(im::ImClient::instance().init("KeloDataApp"));
        m_hub = std::make_unique<im::ImEventHub>(im::ImClient::instance());
        ChatWindows::setImEvents(m_hub.get());
        ChatWindows::registerControls();
        QCOMPARE(signIn(im::ImClient::instance(), kStudent), int(im::kResSuccess));
        m_teacher.start(m_files.filePath(QStringLiteral("teacher")).toStdString());
        QCOMPARE(signIn(m_teacher.client, kTeacher), int(im::kResSuccess));
    }

    void cleanupTestCase()
    {
        ChatWindows::closeAll();
        m_teacher.client.cleanup();
    }

    void cleanup()
    {
        ChatWindows::closeAll();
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
        QTRY_COMPARE_WITH_TIMEOUT(ChatNames::instance().displayName(kTeacher), u("陈老师"), 10000);
        type(input, u("请"));
        QTest::keyClick(input, Qt::Key_At, Qt::ShiftModifier, 0);
        QTRY_VERIFY_WITH_TIMEOUT(input->picker() && input->picker()->isVisible(), 10000);
        QVERIFY(input->picker()->rows() >= 1);
        type(input, u("陈"));
        QTRY_COMPARE(input->picker()->rows(), 1);
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(!input->picker()->isVisible());
        QCOMPARE(input->toPlainText(), u("请 @陈老师 "));

        CFaceWnd *face = window->chat()->composer()->faceWindow();
        const auto emojis = face->findChildren<QToolButton *>(QStringLiteral("btn_emoji"));
        QCOMPARE(emojis.size(), qsizetype(Emoticons::catalogue().size()));
        emojis.front()->click();
        QVERIFY(!face->isVisible());
        const QString tag = Emoticons::catalogue().front().tag;
        QCOMPARE(input->toPlainText().count(QChar::ObjectReplacementCharacter), 1); // a picture, not its tag
        type(input, u("看作业"));
        QTest::keyClick(input, Qt::Key_Return);
        QVERIFY(input->toPlainText().isEmpty());

        const std::string expected = (u("请 @陈老师 ") + tag + u("看作业")).toStdString();
        QTRY_VERIFY_WITH_TIMEOUT(m_teacher.receivedOf(im::kMsgText), 10000);
        const im::ImMessage got = *m_teacher.receivedOf(im::kMsgText);
        QCOMPARE(got.content, expected);
        QCOMPARE(got.sender, std::string(kStudent));
        QVERIFY(mentions(got.serverExt, kTeacher));
        QCOMPARE(got.forcePushContent, u("[有人@我]").toStdString() + expected);
        QTRY_COMPARE_WITH_TIMEOUT(lastOwn(window->chat(), im::kMsgText)->sendCode, int(im::kResSuccess), 10000);
        QVERIFY(window->chat()->composer()->input()->mentions().empty());

        // A manager's name offers "AT他/她", which inserts the mention at the caret; a student's offers nothing.
        QVERIFY(!window->chat()->composer()->senderMenu("stu10002", window));
        std::unique_ptr<QMenu> menu(window->chat()->composer()->senderMenu(kTeacher, window));
        QVERIFY(menu);
        auto *at = menu->findChild<QAction *>(QStringLiteral("menu_student_at"));
        QVERIFY(at);
        QCOMPARE(at->text(), u("AT他/她"));
        at->trigger();
        QCOMPARE(input->toPlainText(), u("@陈老师 "));
        QCOMPARE(input->mentions().at(u("@陈老师")), std::string(kTeacher));
    }

    // Ctrl+Enter breaks the line ("\r\n" on the wire), Enter sends; nothing beyond 500 characters goes in.
    void keysAndTheLimitOfTheInputBox()
    {
        CChartWnd *window = openChat(kTeacher, false);
        QVERIFY(window);
        CKeloRichEdit *input = window->chat()->input();
        QTest::keyClick(input, Qt::Key_At, Qt::ShiftModifier);
        QVERIFY2(!input->picker() || !input->picker()->isVisible(), "no picker in a one-to-one chat");
        input->clearAll();
        type(input, u("第一行"));
        QTest::keyClick(input, Qt::Key_Return, Qt::ControlModifier);
        type(input, u("第二行"));
        QCOMPARE(input->wireText(), u("第一行\r\n第二行"));

        input->clearAll();
        input->insertTextAtCaret(QString(499, QLatin1Char('a')));
        input->insertEmoticon(Emoticons::catalogue().front().tag);
        QCOMPARE(input->length(), 500);
        type(input, u("bc"));
        input->insertEmoticon(Emoticons::catalogue().front().tag);
        QApplication::clipboard()->setText(u("粘贴"));
        input->paste();
        QCOMPARE(input->length(), 500);
        QCOMPARE(input->wireText(), QString(499, QLatin1Char('a')) + Emoticons::catalogue().front().tag);
    }

    void emptyTextIsRefusedAndSensitiveTextStaysInTheClient()
    {
        CChartWnd *window = openChat(kTeam, true);
        QVERIFY(window);
        ChatComposer *composer = window->chat()->composer();
        const int rows = window->chat()->model().rowCount();
        QString said;
        testing::answerNextMessageBox(1, &said);
        composer->input()->insertTextAtCaret(u("   "));
        QVERIFY(!composer->sendText());
        QCOMPARE(said, u("请输入内容后再发送哦！"));
        QVERIFY(composer->input()->toPlainText().isEmpty());
        QCOMPARE(window->chat()->model().rowCount(), rows);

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
        CSessionManager::instance().setSensitiveWords({});
    }

    // A pasted picture goes out as a picture; the teacher's copy is the same bytes as the one sent.
    void aPastedPictureArrivesByteForByte()
    {
        CChartWnd *window = openChat(kTeam, true);
        QVERIFY(window);
        QApplication::clipboard()->setImage(testPicture());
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
        QCOMPARE(bytesOf(QString::fromStdString(*path)), bytesOf(local));

        QString said;
        testing::answerNextMessageBox(1, &said);
        const QString big = writeFile(QStringLiteral("big.png"), QByteArray(5242880, 'x'));
        QVERIFY(!window->chat()->composer()->sendPicture(big));
        QCOMPARE(said, u("只支持小于5MB的图片文件！"));
    }

    // Files only in one-to-one chats; the upload reports progress and the teacher gets the same bytes.
    void aFileArrivesByteForByteWithProgress()
    {
        QByteArray bytes(3 * 1024 * 1024, Qt::Uninitialized);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
        const QString path = writeFile(u("讲义.v2.pdf"), bytes);
        auto *copied = new QMimeData; // a file copied in the file manager: pasted (or dropped) it is sent
        copied->setUrls({QUrl::fromLocalFile(path)});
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
        QTRY_COMPARE_WITH_TIMEOUT(lastOwn(window->chat(), im::kMsgFile)->sendCode, int(im::kResSuccess), 20000);
        QCOMPARE(lastOwn(window->chat(), im::kMsgFile)->progress, 100);
        QTRY_VERIFY_WITH_TIMEOUT(m_teacher.receivedOf(im::kMsgFile), 10000);
        const im::ImMessage got = *m_teacher.receivedOf(im::kMsgFile);
        QCOMPARE(fileAttach(got.attach).name, u("讲义.v2.pdf"));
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
        QCOMPARE(face->tabCount(), 1 + int(Emoticons::stickerSets().size()));
        face->selectTab(1);
        const auto stickers = face->findChildren<QToolButton *>(QStringLiteral("btn_sticker"));
        QVERIFY(!stickers.isEmpty());
        stickers.front()->click();
        const Emoticons::StickerSet set = Emoticons::stickerSets().front();
        QTRY_VERIFY_WITH_TIMEOUT(m_teacher.receivedOf(im::kMsgCustom), 10000);
        const im::ImMessage got = *m_teacher.receivedOf(im::kMsgCustom);
        QCOMPARE(got.attach, stickerJson(set.name, set.stickers.front()));
        QCOMPARE(got.content, u("[贴图]").toStdString());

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
        QTRY_VERIFY_WITH_TIMEOUT(window->chat()->model().rowOf("sticker-not_ours") >= 0
                                     && window->chat()->model().rowOf("sticker-" + set.stickers.front().toStdString()) >= 0,
                                 10000);
        const auto shown = [window](const std::string &id) {
            return MessageDelegate::shownType(window->chat()->model().entry(window->chat()->model().rowOf(id)).msg);
        };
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
        QVERIFY(json::boolOf(testing::AdminClient(m_server).post("/__admin/team/mute", body), "ok"));
        QTRY_VERIFY_WITH_TIMEOUT(window->chat()->muted(), 10000);
        const Emoticons::StickerSet set = Emoticons::stickerSets().front();
        window->chat()->composer()->sendSticker(stickerJson(set.name, set.stickers.front()));
        QTRY_COMPARE_WITH_TIMEOUT(lastOwn(window->chat(), im::kMsgCustom)->sendCode, int(im::kResMuted), 15000);
        QCOMPARE(lastOwn(window->chat(), im::kMsgCustom)->msg.status, int(im::kMsgStatusSendFailed));
        body["mute"] = false;
        QVERIFY(json::boolOf(testing::AdminClient(m_server).post("/__admin/team/mute", body), "ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->chat()->muted(), 10000);
    }
};

QTEST_MAIN(ComposerTest)
#include "ComposerTest.moc"
