// The chat's models without a display: paging, time labels, the 200-entry cap, mentions, send states, and the
// team list's groups and unread counts, each under QAbstractItemModelTester.
#include "chat/model/ChatText.h"
#include "chat/model/MessageListModel.h"
#include "chat/model/TeamListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <optional>

using namespace kelo;
using namespace kelo::chat;
using Kind = MessageListModel::Kind;
using More = MessageListModel::MoreState;

namespace {

// Times are milliseconds since the epoch. kMinute is one minute, and kStart is a fixed point in
// time.
constexpr std::int64_t kMinute = 60000;
constexpr std::int64_t kStart = 1700000000000;

// Builds a team message in session T1 with id "m<i>" and the given time and sender.
im::ImMessage message(int i, std::int64_t time, const std::string &sender = "bob")
{
    im::ImMessage m;
    m.clientMsgId = "m" + std::to_string(i);
    m.sessionId = "T1";
    m.sessionType = im::SessionType::Team;
    m.sender = sender;
    m.time = time;
    m.content = "text " + std::to_string(i);
    return m;
}

// A stored conversation answering pages the way the message log does (older than the anchor, newest first), when
// the test says so: the log answers later, never inside the model's request.
struct FakeLog
{
    // The stored messages are kept oldest first, matching the pages built in answer().
    std::vector<im::ImMessage> stored; // oldest first
    int requests = 0;
    // Holds the anchor of the request still out. Requests are only recorded here and answered
    // later by answer().
    std::optional<std::pair<std::int64_t, std::string>> pending;

    void attach(MessageListModel &model)
    {
        model.setPageRequest([this](std::int64_t anchorTime, const std::string &anchorId, int) {
            ++requests;
            pending = std::make_pair(anchorTime, anchorId);
        });
    }
    // Answers the request that is out, if any; false when none was.
    bool answer(MessageListModel &model)
    {
        if (!pending)
            return false;
        // The request is cleared before addPage, leaving the slot free for whatever request
        // follows.
        const auto [anchorTime, anchorId] = *pending;
        pending.reset();
        std::vector<im::ImMessage> page;
        auto end = stored.end();
        // An anchor id ends the page just before that message. Otherwise an anchor time ends it
        // before the first message at or after that time, and with neither the page starts from
        // the newest. For example, with 25 stored and anchor m15, the page is m14 down to m5.
        if (!anchorId.empty())
            end = std::find_if(stored.begin(), stored.end(), [&](const im::ImMessage &m) { return m.clientMsgId == anchorId; });
        else if (anchorTime > 0)
            end = std::find_if(stored.begin(), stored.end(), [&](const im::ImMessage &m) { return m.time >= anchorTime; });
        for (auto it = end; it != stored.begin() && int(page.size()) < MessageListModel::kPageSize;)
            page.push_back(*--it);
        model.addPage(im::kResSuccess, page);
        return true;
    }
    // Pages until the model asks for no more.
    void pageAll(MessageListModel &model)
    {
        // Stops when loadOlder makes no request, so answer() finds nothing pending.
        model.loadOlder();
        while (answer(model))
            model.loadOlder();
    }
};

int countKind(const MessageListModel &model, Kind kind)
{
    int n = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        n += model.entry(row).kind == kind;
    return n;
}

std::vector<std::string> messageIds(const MessageListModel &model)
{
    std::vector<std::string> ids;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.entry(row).kind == Kind::Message)
            ids.push_back(model.entry(row).msg.clientMsgId);
    }
    return ids;
}

// On a team row the id, key and team id are all the team's id.
TeamMemberModel teamRow(const std::string &id)
{
    TeamMemberModel row;
    row.id = row.itemKey = row.teamId = id;
    row.isTeamRow = true;
    row.name = QString::fromStdString(id);
    return row;
}

TeamMemberModel managerRow(const std::string &account, const std::string &teamId)
{
    TeamMemberModel row;
    row.id = account;
    row.teamId = teamId;
    // The key joins the account and the team, so one manager in two teams gives two distinct rows.
    row.itemKey = account + ";" + teamId;
    row.name = QString::fromStdString(account);
    return row;
}

} // namespace

class ChatModelTest : public QObject
{
    Q_OBJECT

private slots:
    // The 25 messages arrive as pages of 10, 10 and 5. The short third page is what ends paging
    // with AllShown.
    void pagesTenAtATimeUntilTheStart()
    {
        MessageListModel model("me", true);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        FakeLog log;
        for (int i = 0; i < 25; ++i)
            log.stored.push_back(message(i, kStart + i * 1000));
        log.attach(model);
        QSignalSpy pages(&model, &MessageListModel::pageAdded);
        for (int page = 0; page < 3; ++page) {
            QVERIFY(model.canLoadOlder());
            model.loadOlder();
            QVERIFY(log.answer(model));
        }
        QCOMPARE(pages.count(), 3);
        // The second argument of pageAdded is true only for the first page.
        QCOMPARE(pages.at(0).at(1).toBool(), true);
        QCOMPARE(pages.at(1).at(1).toBool(), false);
        QCOMPARE(model.moreState(), More::AllShown);
        QCOMPARE(model.moreText(), QString::fromUtf8("已经显示全部记录"));
        QVERIFY(!model.canLoadOlder());
        const auto ids = messageIds(model);
        QCOMPARE(int(ids.size()), 25);
        // After older pages are put on top, the ids still run in numeric order from m0 to m24.
        QVERIFY(std::is_sorted(ids.begin(), ids.end(), [](const std::string &a, const std::string &b) {
            return std::stoi(a.substr(1)) < std::stoi(b.substr(1));
        }));
        QCOMPARE(model.entry(0).kind, Kind::More);
    }

    void aPageAfterTheFirstStaysAtTheTopButTheStateKeepsLoading()
    {
        MessageListModel model("me", true);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        int asked = 0;
        model.setPageRequest([&](std::int64_t, const std::string &, int) { ++asked; });
        model.loadOlder();
        // While a request is out, a second loadOlder asks nothing.
        model.loadOlder(); // still loading: not asked twice
        QCOMPARE(asked, 1);
        // The one row left is the More row: a failed page adds no messages and leaves paging open.
        model.addPage(im::kResLocalError, {message(1, kStart)});
        QCOMPARE(model.rowCount(), 1); // a failed page changes nothing
        QVERIFY(model.canLoadOlder());
    }

    void timeLabelsGroupRunsCloserThanThreeMinutes()
    {
        MessageListModel model("me", true);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        FakeLog log;
        // The messages sit at 0, 2 and 6 minutes.
        log.stored = {message(1, kStart), message(2, kStart + 2 * kMinute), message(3, kStart + 6 * kMinute)};
        log.attach(model);
        model.loadOlder();
        QVERIFY(log.answer(model));
        // [more] [label m1] m1 m2 [label m3] m3: 2 minutes apart share a label, 4 minutes apart do not.
        QCOMPARE(countKind(model, Kind::Time), 2);
        QCOMPARE(model.entry(1).kind, Kind::Time);
        QCOMPARE(model.entry(1).time, kStart);
        QCOMPARE(model.entry(4).kind, Kind::Time);
        QCOMPARE(model.entry(4).time, kStart + 6 * kMinute);

        // The gap is measured from the last label, not the last message. m5 at 10 minutes is 2
        // minutes after m4 but 4 after the label at 6, so it gets a label of its own.
        QVERIFY(model.appendMessage(message(4, kStart + 8 * kMinute)));  // 2 minutes after the last label
        QCOMPARE(countKind(model, Kind::Time), 2);
        QVERIFY(model.appendMessage(message(5, kStart + 10 * kMinute))); // 4 minutes after it
        QCOMPARE(countKind(model, Kind::Time), 3);
        QCOMPARE(model.entry(model.rowCount() - 2).kind, Kind::Time);
    }

    void eachMessageOnceAndOnlyItsConversations()
    {
        MessageListModel model("me", true);
        model.setSessionId("T1");
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        FakeLog log;
        log.stored = {message(1, kStart)};
        log.attach(model);
        model.loadOlder();
        QVERIFY(log.answer(model));
        // Messages are refused when their clientMsgId is already shown, when they belong to
        // another session than T1, or when they are tips. A notification is kept as an entry of
        // its own kind.
        QVERIFY(!model.appendMessage(message(1, kStart))); // the page had it
        im::ImMessage other = message(2, kStart);
        other.sessionId = "T2";
        QVERIFY(!model.appendMessage(other));
        im::ImMessage tip = message(3, kStart);
        tip.type = im::kMsgTips;
        QVERIFY(!model.appendMessage(tip));
        im::ImMessage notice = message(4, kStart);
        notice.type = im::kMsgNotification;
        QVERIFY(model.appendMessage(notice));
        QCOMPARE(messageIds(model), std::vector<std::string> {"m1"});
        QCOMPARE(countKind(model, Kind::Notification), 1);
    }

    void theLimitPushesTheOldestOutAndPagingGivesWayToTheHistory()
    {
        MessageListModel model("me", true);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        FakeLog log;
        for (int i = 0; i < 250; ++i)
            log.stored.push_back(message(i, kStart + i * 1000)); // one run: one label
        log.attach(model);
        log.pageAll(model);
        QCOMPARE(model.moreState(), More::UseHistory);
        QCOMPARE(model.moreText(), QString::fromUtf8("在聊天记录中查询"));
        QVERIFY(model.rowCount() > MessageListModel::kLimit);
        QVERIFY(model.rowCount() <= MessageListModel::kLimit + MessageListModel::kPageSize);
        QVERIFY(int(messageIds(model).size()) < 250);
        // Paging stops once the limit is reached and the More row switches to UseHistory. 20 pages
        // give 200 messages plus the More row and one label.
        QCOMPARE(log.requests, MessageListModel::kLimit / MessageListModel::kPageSize); // 20 pages: 202 entries

        // New messages keep the list at the limit: the oldest message goes, the label stays on top.
        const std::string oldest = messageIds(model).front();
        // One new message trims the list to exactly kLimit. The oldest message goes, while the
        // label at row 1 stays and takes the time of the new top message.
        QVERIFY(model.appendMessage(message(1000, kStart + 250 * 1000)));
        QCOMPARE(model.rowCount(), MessageListModel::kLimit);
        QCOMPARE(model.rowOf(oldest), -1);
        QCOMPARE(model.entry(1).kind, Kind::Time);
        QCOMPARE(model.entry(1).time, model.entry(2).time);
        QVERIFY(!model.canLoadOlder());
    }

    void theEntryOverTheLimitGoesWithItsLabelWhenItWasAlone()
    {
        // This is a one-to-one chat. m0 sits 10 minutes before the rest, so it has its own label:
        // the More row, 2 labels and 197 messages make kLimit rows.
        MessageListModel model("me", false);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(model.appendMessage(message(0, kStart)));               // its own run
        for (int i = 1; i < 197; ++i)
            QVERIFY(model.appendMessage(message(i, kStart + 10 * kMinute + i)));
        QCOMPARE(model.rowCount(), MessageListModel::kLimit); // more, 2 labels, 197 messages
        // Going over the limit drops m0 together with the label it stood under alone, leaving
        // kLimit - 1 rows.
        QVERIFY(model.appendMessage(message(500, kStart + 10 * kMinute + 500)));
        QCOMPARE(model.rowCount(), MessageListModel::kLimit - 1);
        QCOMPARE(countKind(model, Kind::Time), 1);
        QCOMPARE(model.rowOf("m0"), -1);
    }

    void mentionsOfTheUserCountOnce()
    {
        MessageListModel model("me", true);
        QSignalSpy counted(&model, &MessageListModel::mentionCounted);
        // Mentions are read from atIds in serverExt. Only m1 counts: m2 is marked seen in
        // localExt, m3 was sent by "me", m4 mentions someone else, and the repeat of m1 is not
        // counted again.
        const std::string at = R"({"atIds":[{"accid":"someone"},{"accid":"me"}]})";
        im::ImMessage mention = message(1, kStart);
        mention.serverExt = at;
        im::ImMessage seen = message(2, kStart + 1);
        seen.serverExt = at;
        seen.localExt = mentionSeenExt();
        im::ImMessage mine = message(3, kStart + 2, "me");
        mine.serverExt = at;
        im::ImMessage other = message(4, kStart + 3);
        other.serverExt = R"({"atIds":[{"accid":"someone"}]})";
        for (const auto &m : {mention, seen, mine, other})
            model.appendMessage(m);
        model.appendMessage(mention); // the same message again
        QCOMPARE(model.mentions(), std::vector<std::string> {"m1"});
        QCOMPARE(counted.count(), 1);
        // takeLastMention hands out the id and removes it.
        QCOMPARE(model.takeLastMention(), std::string("m1"));
        QVERIFY(model.mentions().empty());

        MessageListModel person("me", false); // one-to-one chats count none
        person.appendMessage(mention);
        QVERIFY(person.mentions().empty());
    }

    void sendResultsMarkOwnMessages()
    {
        MessageListModel model("me", true);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        im::ImMessage sending = message(1, kStart, "me");
        sending.status = im::kMsgStatusSending;
        model.appendMessage(sending);
        const int row = model.rowOf("m1");
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // A failure code marks the user's message SendFailed, keeps the code, and emits one
        // dataChanged. A later success sets Sent.
        model.setSendResult("m1", im::kResMuted);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(model.entry(row).msg.status, int(im::kMsgStatusSendFailed));
        QCOMPARE(model.entry(row).sendCode, int(im::kResMuted));
        model.setSendResult("m1", im::kResSuccess);
        QCOMPARE(model.entry(row).msg.status, int(im::kMsgStatusSent));
    }

    void teamGroupsNewestOnTopWithTheirManagers()
    {
        TeamListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The team added later goes on top. A manager whose team is not in the list is refused.
        model.addTeam(teamRow("t1"));
        model.addTeam(teamRow("t2"));
        QVERIFY(model.addManager(managerRow("tea1", "t1")));
        QVERIFY(model.addManager(managerRow("tea2", "t1")));
        QVERIFY(model.addManager(managerRow("tea1", "t2")));
        QVERIFY(!model.addManager(managerRow("tea9", "t9")));
        QCOMPARE(model.teamIds(), (std::vector<std::string> {"t2", "t1"}));
        const QModelIndex t1 = model.index(1, 0);
        QCOMPARE(model.rowCount(t1), 3);
        QCOMPARE(model.member(model.index(0, 0, t1))->id, std::string("t1"));
        // Inside a group the team's own row comes first, then its managers, newest first.
        QCOMPARE(model.member(model.index(1, 0, t1))->id, std::string("tea2")); // the newest under the team row
        // Lookups by account span all teams: tea1 has one row under t1 and one under t2.
        QCOMPARE(model.indexesOf("tea1").size(), std::size_t(2));

        model.removeManager("tea2", "t1");
        QCOMPARE(model.rowCount(model.index(1, 0)), 2);
        model.removeTeam("t2");
        QCOMPARE(model.teamIds(), std::vector<std::string> {"t1"});
        QCOMPARE(model.indexesOf("tea1").size(), std::size_t(1));
    }

    void unreadCountsFollowTheConversationOnEveryRow()
    {
        TeamListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.addTeam(teamRow("t1"));
        model.addTeam(teamRow("t2"));
        model.addManager(managerRow("tea1", "t1"));
        model.addManager(managerRow("tea1", "t2"));
        // Counts are keyed by conversation id, so every row of tea1 shows 3. A team without an
        // entry shows 0, and an empty map clears all counts.
        model.setUnreadCounts({{"tea1", 3}, {"t2", 1}});
        for (const QModelIndex &i : model.indexesOf("tea1"))
            QCOMPARE(i.data(TeamListModel::UnreadRole).toInt(), 3);
        QCOMPARE(model.unreadOf("t2"), 1);
        QCOMPARE(model.unreadOf("t1"), 0);
        model.setUnreadCounts({});
        QCOMPARE(model.unreadOf("tea1"), 0);
        QCOMPARE(model.unreadOf("t2"), 0);
    }

    void rowTextsAndTheButlersNumber()
    {
        TeamListModel model;
        TeamMemberModel team = teamRow("t1");
        team.headerText = QString::fromUtf8("2027年中级会计职称");
        team.subText = QString::fromUtf8("在青禾,重塑你的职业未来");
        model.addTeam(team);
        TeamMemberModel manager = managerRow("tea2", "t1");
        manager.typeText = QString::fromUtf8("老师");
        manager.headerText = team.headerText;
        model.addManager(manager);
        // The card's name replaces the shown text. The type text becomes the card's type followed
        // by the team header in brackets, and the last value is stored as the member's qq.
        model.setCard("tea2", QString::fromUtf8("小禾"), QString::fromUtf8("管家"), "800012345");
        const QModelIndex group = model.index(0, 0);
        QCOMPARE(group.data().toString(), team.headerText);
        const QModelIndex row = model.index(1, 0, group);
        QCOMPARE(row.data().toString(), QString::fromUtf8("小禾"));
        QCOMPARE(row.data(TeamListModel::TypeTextRole).toString(), QString::fromUtf8("管家 [2027年中级会计职称]"));
        QCOMPARE(model.member(row)->qq, std::string("800012345"));
    }
};

// The models run without a display, so a GUI-less main is enough.
QTEST_GUILESS_MAIN(ChatModelTest)
#include "ChatModelTest.moc"
