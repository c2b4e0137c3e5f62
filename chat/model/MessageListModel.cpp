/*
 * A flat Qt list model of one chat's messages: row 0 is the "more history" row, and below it come
 * runs of messages, each headed by a time label row. Older pages arrive through addPage after
 * loadOlder calls the stored request function, and are prepended; new messages are appended and
 * the oldest trimmed past kLimit rows. A set of client message ids keeps duplicates out and lets
 * rowOf find rows for send results, progress and updates. In team chats, mentions of me are kept
 * as a stack that takeLastMention pops.
 */
#include "chat/model/MessageListModel.h"

#include "chat/model/ChatText.h"

#include <QCoreApplication>

#include <algorithm>

namespace kelo::chat {

MessageListModel::MessageListModel(std::string myAccount, bool team, QObject *parent)
    : QAbstractListModel(parent)
    , m_me(std::move(myAccount))
    , m_team(team)
{
    // The "more" row is created first and never removed, so every other row index starts at 1.
    m_entries.push_back(Entry {Kind::More, 0, {}, 0});
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QString MessageListModel::moreText() const
{
    switch (m_more) {
    case MoreState::CanLoad:
        return QCoreApplication::translate("kelo::chat", "显示更多历史记录");
    case MoreState::AllShown:
        return QCoreApplication::translate("kelo::chat", "已经显示全部记录");
    case MoreState::UseHistory:
        return QCoreApplication::translate("kelo::chat", "在聊天记录中查询");
    }
    return {};
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &e = m_entries[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        if (e.kind == Kind::More)
            return moreText();
        // Label rows carry no display text; their time is read through TimeRole.
        return e.kind == Kind::Time ? QVariant() : QVariant(summaryOf(e.msg));
    case KindRole:
        return int(e.kind);
    case TimeRole:
        return qint64(e.time);
    case ClientIdRole:
        return QString::fromStdString(e.msg.clientMsgId);
    case SenderRole:
        return QString::fromStdString(e.msg.sender);
    case TypeRole:
        return e.msg.type;
    case SendStateRole:
        return e.msg.status;
    default:
        return {};
    }
}

bool MessageListModel::canLoadOlder() const
{
    // Loading needs a request function, no page already pending, and the "more" row still offering
    // more.
    return m_request && !m_loading && m_more == MoreState::CanLoad;
}

void MessageListModel::loadOlder()
{
    if (!canLoadOlder())
        return;
    m_loading = true;
    m_request(m_anchorTime, m_anchorId, kPageSize);
}

MessageListModel::Kind MessageListModel::kindOf(const im::ImMessage &msg)
{
    return msg.type == im::kMsgNotification ? Kind::Notification : Kind::Message;
}

bool MessageListModel::listable(const im::ImMessage &msg) const
{
    return msg.type != im::kMsgTips && !msg.clientMsgId.empty() && !m_ids.count(msg.clientMsgId)
        && (m_sessionId.empty() || msg.sessionId == m_sessionId);
}

void MessageListModel::addPage(int code, const std::vector<im::ImMessage> &newestFirst)
{
    // The pending flag clears even on failure, so a failed page allows another try.
    m_loading = false;
    if (code != im::kResSuccess)
        return;
    const int before = rowCount();
    for (const im::ImMessage &msg : newestFirst) {
        if (listable(msg))
            prepend(msg);
    }
    if (!newestFirst.empty()) {
        // The page's oldest message, listed or not, becomes the anchor the next request starts
        // from.
        m_anchorTime = newestFirst.back().time;
        m_anchorId = newestFirst.back().clientMsgId;
    }
    // A full page means older messages may remain, a shorter one means all are shown; past kLimit
    // rows loading stops and the row points to the history search.
    if (rowCount() > kLimit)
        setMore(MoreState::UseHistory);
    else
        setMore(int(newestFirst.size()) >= kPageSize ? MoreState::CanLoad : MoreState::AllShown);
    const bool first = !m_firstShown;
    // first is true only for the first page added; failed pages do not count.
    m_firstShown = true;
    emit pageAdded(rowCount() - before, first);
}

// Above everything shown: into the top run when it is close enough in time (its label then says the earlier
// time), else as a run of its own under a new label.
void MessageListModel::prepend(const im::ImMessage &msg)
{
    const Entry item {kindOf(msg), msg.time, msg, 0};
    // Row 1 is the top label and row 2 its first message; a message no more than kLabelGapMs
    // before that message joins the run.
    const bool joinsTopRun = m_entries.size() > 2 && m_entries[1].kind == Kind::Time
        && m_entries[2].time - msg.time <= kLabelGapMs;
    if (joinsTopRun) {
        insertEntry(2, item);
        m_entries[1].time = msg.time;
        emit dataChanged(index(1), index(1));
    } else {
        insertEntry(1, item);
        insertEntry(1, Entry {Kind::Time, msg.time, {}, 0});
        // Seeded from the first label made, so appendMessage can compare new messages against it.
        if (m_newestLabel == 0)
            m_newestLabel = msg.time;
    }
    m_ids.insert(msg.clientMsgId);
    countMention(msg);
}

bool MessageListModel::appendMessage(const im::ImMessage &msg)
{
    if (!listable(msg))
        return false;
    // A new label starts when only the "more" row exists or the message is more than kLabelGapMs
    // after the newest label's time, not after the last message.
    if (m_entries.size() == 1 || msg.time - m_newestLabel > kLabelGapMs) {
        insertEntry(rowCount(), Entry {Kind::Time, msg.time, {}, 0});
        m_newestLabel = msg.time;
    }
    insertEntry(rowCount(), Entry {kindOf(msg), msg.time, msg, 0});
    m_ids.insert(msg.clientMsgId);
    countMention(msg);
    // Appending can push the list past kLimit, and the oldest rows go then.
    trimToLimit();
    return true;
}

// The oldest message goes; its label goes with it when it was the last of its run, else the label takes the
// next message's time.
void MessageListModel::trimToLimit()
{
    while (rowCount() > kLimit) {
        // Row 1 is normally a label, making row 2 the oldest message.
        const int oldest = m_entries[1].kind == Kind::Time ? 2 : 1;
        removeEntry(oldest);
        if (m_entries[1].kind == Kind::Time) {
            if (m_entries.size() == 2 || m_entries[2].kind == Kind::Time) {
                removeEntry(1);
            } else {
                m_entries[1].time = m_entries[2].time;
                emit dataChanged(index(1), index(1));
            }
        }
        // Once anything is trimmed, older messages are reachable only through the history search.
        setMore(MoreState::UseHistory);
    }
}

void MessageListModel::insertEntry(int row, Entry entry)
{
    beginInsertRows({}, row, row);
    m_entries.insert(m_entries.begin() + row, std::move(entry));
    endInsertRows();
}

void MessageListModel::removeEntry(int row)
{
    const std::string id = m_entries[std::size_t(row)].msg.clientMsgId;
    beginRemoveRows({}, row, row);
    m_entries.erase(m_entries.begin() + row);
    endRemoveRows();
    // Label rows have no id, so only message rows leave the id set and the mention list.
    if (id.empty())
        return;
    m_ids.erase(id);
    const auto mention = std::find(m_mentions.begin(), m_mentions.end(), id);
    if (mention != m_mentions.end()) {
        m_mentions.erase(mention);
        emit mentionsChanged(int(m_mentions.size()));
    }
}

void MessageListModel::setMore(MoreState state)
{
    if (m_more == state)
        return;
    m_more = state;
    emit dataChanged(index(0), index(0));
}

int MessageListModel::rowOf(const std::string &clientMsgId) const
{
    if (clientMsgId.empty() || !m_ids.count(clientMsgId))
        return -1;
    // Searches from the newest row upward, once the id set has ruled out a miss cheaply.
    for (int row = rowCount() - 1; row > 0; --row) {
        if (m_entries[std::size_t(row)].msg.clientMsgId == clientMsgId)
            return row;
    }
    return -1;
}

void MessageListModel::setSendResult(const std::string &clientMsgId, int code)
{
    const int row = rowOf(clientMsgId);
    if (row < 0)
        return;
    Entry &e = m_entries[std::size_t(row)];
    e.sendCode = code;
    e.msg.status = code == im::kResSuccess ? im::kMsgStatusSent : im::kMsgStatusSendFailed;
    emit dataChanged(index(row), index(row));
}

void MessageListModel::setProgress(const std::string &clientMsgId, int percent)
{
    const int row = rowOf(clientMsgId);
    if (row < 0 || m_entries[std::size_t(row)].progress == percent)
        return;
    m_entries[std::size_t(row)].progress = percent;
    emit dataChanged(index(row), index(row));
}

void MessageListModel::updateMessage(const im::ImMessage &msg)
{
    const int row = rowOf(msg.clientMsgId);
    if (row < 0)
        return;
    Entry &e = m_entries[std::size_t(row)];
    e.msg = msg;
    // A message back in the sending state drops its old send code.
    if (msg.status == im::kMsgStatusSending)
        e.sendCode = 0;
    emit dataChanged(index(row), index(row));
}

void MessageListModel::countMention(const im::ImMessage &msg)
{
    // Counted only in team chats, for others' non-notification messages that mention me and are
    // not marked seen.
    if (!m_team || msg.sender == m_me || msg.type == im::kMsgNotification || mentionSeen(msg.localExt)
        || !chat::mentions(msg.serverExt, m_me))
        return;
    m_mentions.push_back(msg.clientMsgId);
    emit mentionCounted(msg.clientMsgId);
    emit mentionsChanged(int(m_mentions.size()));
}

// Mentions come back newest-counted first; each is removed when taken, and removeEntry also drops
// trimmed ones.
std::string MessageListModel::takeLastMention()
{
    if (m_mentions.empty())
        return {};
    std::string id = m_mentions.back();
    m_mentions.pop_back();
    emit mentionsChanged(int(m_mentions.size()));
    return id;
}

} // namespace kelo::chat
