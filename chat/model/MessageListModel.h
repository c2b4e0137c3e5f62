#pragma once

#include "platform/im/ImTypes.h"

#include <QAbstractListModel>

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace kelo::chat {

// The entries of one conversation's message list: the "more" entry on top, time labels, messages and team
// notification lines. Pages of the message log come in above (loadOlder asks the owner for one, addPage takes
// the answer); new messages go below. Every message is listed once (by client message id), each run of
// messages less than 3 minutes apart under one time label, at most kLimit entries: a message that arrives
// beyond it pushes the oldest out, and older pages are then for the history tab. Unread mentions of the user in
// team chats are counted once (their local extension remembers it).
class MessageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 10;
    static constexpr int kLimit = 200;
    static constexpr std::int64_t kLabelGapMs = 180000;

    enum class Kind { More, Time, Message, Notification };
    enum class MoreState { CanLoad, AllShown, UseHistory };
    enum Role { KindRole = Qt::UserRole + 1, TimeRole, ClientIdRole, SenderRole, TypeRole, SendStateRole };

    struct Entry
    {
        Kind kind = Kind::Message;
        std::int64_t time = 0;
        im::ImMessage msg; // messages and notifications
        int sendCode = 0;  // own messages: the acknowledgement's code, 0 while none came
        int progress = -1; // own files while uploading: percent sent, -1 when none reported
    };

    // Asks the owner for the page older than (anchorTime, anchorId); the owner answers with addPage.
    using PageRequest = std::function<void(std::int64_t anchorTime, const std::string &anchorId, int limit)>;

    MessageListModel(std::string myAccount, bool team, QObject *parent = nullptr);

    void setPageRequest(PageRequest request) { m_request = std::move(request); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Older pages come in above, when the reader reaches the top. (Not QAbstractItemModel::fetchMore: views
    // call that whenever they are scrolled to the bottom, which in a chat is where the newest messages are.)
    bool canLoadOlder() const;
    void loadOlder();

    // A page of the log, newest first; a code other than 200 changes nothing.
    void addPage(int code, const std::vector<im::ImMessage> &newestFirst);
    // A sent or received message at the end; false when it is not listed (tips, a second copy, another
    // conversation's).
    bool appendMessage(const im::ImMessage &msg);
    void setSendResult(const std::string &clientMsgId, int code);
    void setProgress(const std::string &clientMsgId, int percent);
    // A message's record changed (its file arrived, it is being sent again).
    void updateMessage(const im::ImMessage &msg);

    const Entry &entry(int row) const { return m_entries[std::size_t(row)]; }
    int rowOf(const std::string &clientMsgId) const; // -1 when not listed
    bool isLoading() const { return m_loading; }
    bool firstPageShown() const { return m_firstShown; }
    MoreState moreState() const { return m_more; }
    QString moreText() const;

    // Unread mentions of the user, oldest first; takeLastMention gives the newest and forgets it.
    const std::vector<std::string> &mentions() const { return m_mentions; }
    std::string takeLastMention();

    const std::string &sessionId() const { return m_sessionId; }
    void setSessionId(std::string sessionId) { m_sessionId = std::move(sessionId); }

signals:
    // Rows inserted above the old content (the view keeps its place), or the first page (the view goes down).
    void pageAdded(int rows, bool first);
    void mentionsChanged(int count);
    // A mention was counted: the owner stores mentionSeenExt() for it so it is never counted again.
    void mentionCounted(const std::string &clientMsgId);

private:
    static Kind kindOf(const im::ImMessage &msg);
    bool listable(const im::ImMessage &msg) const;
    void prepend(const im::ImMessage &msg);
    void insertEntry(int row, Entry entry);
    void removeEntry(int row);
    void trimToLimit();
    void setMore(MoreState state);
    void countMention(const im::ImMessage &msg);

    std::string m_me;
    std::string m_sessionId;
    bool m_team = false;
    PageRequest m_request;
    std::vector<Entry> m_entries;
    std::set<std::string> m_ids;
    std::vector<std::string> m_mentions;
    std::int64_t m_anchorTime = 0;
    std::string m_anchorId;
    std::int64_t m_newestLabel = 0;
    bool m_loading = false;
    bool m_firstShown = false;
    MoreState m_more = MoreState::CanLoad;
};

} // namespace kelo::chat
