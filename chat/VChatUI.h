#pragma once

#include "chat/composer/CKeloRichEdit.h"
#include "chat/model/MessageListModel.h"
#include "chat/model/Outgoing.h"

#include <QWidget>

#include <deque>

class QLabel;
class QListView;
class QPushButton;
class QVBoxLayout;

namespace kelo::chat {

class ChatComposer;
class MessageDelegate;
class VoiceComposer;

// The chat control of one conversation: the message list (a model with a painting delegate) with its "more"
// line, the "新消息" jump button and the @-counter, and the composer (a plain text box and the send button;
// the full composer comes later). Pages come from the IM layer's message log; the window hands received
// messages, acknowledgements and arrived files in.
class VChatUI : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxInput = 500;

    VChatUI(std::string sessionId, bool team, std::string myAccount, QWidget *parent = nullptr);

    MessageListModel &model() { return *m_model; }
    QListView *listView() const { return m_list; }
    CKeloRichEdit *input() const;
    ChatComposer *composer() const { return m_composer; }
    QPushButton *historyButton() const { return m_history; }
    VoiceComposer *voice() const { return m_voice; }

    // A received message of this conversation (or one of mine from another device). Arrivals are added in
    // batches, a few milliseconds of work per turn of the event loop, so that a burst never blocks the window.
    void addMessage(const im::ImMessage &msg);
    void onAcknowledged(const std::string &clientMsgId, int code);
    void onFileReady(const std::string &clientMsgId, const std::string &path);
    // Sends the text box's text; false when there was nothing to send.
    bool sendText();
    // Upload progress of a file being sent.
    void onProgress(const std::string &clientMsgId, std::int64_t done, std::int64_t total);
    void resend(const im::ImMessage &failed);
    // Sends a recorded voice file as a voice message.
    void sendVoice(const QString &path, qint64 durationMs);
    // A muted member cannot send in the team.
    void setMuted(bool muted);
    bool muted() const { return m_muted; }
    bool atBottom() const;
    void scrollToEnd();

signals:
    void messageSent(const kelo::im::ImMessage &msg);
    void historyToggled(bool open);

private:
    QVBoxLayout *column() const;
    void buildList();
    void buildComposer();
    void requestPage(std::int64_t anchorTime, const std::string &anchorId, int limit);
    void onPageAdded(int rows, bool first);
    void showNewMessageButton(bool show);
    void flushArrivals();
    void jumpToMention();
    void send(im::ImMessage msg, bool deliver = true, const MentionMap &mentions = {});
    void onFileAction(const im::ImMessage &msg, int action);
    void buildVoice(); // the voice mode's option and panel in the composer
    void playVoice(const im::ImMessage &msg);
    static QString localFile(const im::ImMessage &msg);

    std::string m_sessionId;
    bool m_team = false;
    std::string m_me;
    MessageListModel *m_model = nullptr;
    MessageDelegate *m_delegate = nullptr;
    QListView *m_list = nullptr;
    QLabel *m_loading = nullptr;
    QPushButton *m_newMessages = nullptr;
    QPushButton *m_atCount = nullptr;
    ChatComposer *m_composer = nullptr;
    QPushButton *m_history = nullptr;
    VoiceComposer *m_voice = nullptr;
    bool m_muted = false;
    std::deque<im::ImMessage> m_arrivals;
    bool m_flushQueued = false;
    bool m_followArrivals = false;
    int m_keepFromBottom = -1; // while a page is inserted above: the distance to keep from the bottom
};

} // namespace kelo::chat
