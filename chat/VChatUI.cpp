/*
 * A chat widget: a message list drawn by MessageDelegate over MessageListModel, with the
 * ChatComposer and its voice option below. History comes in pages: the model asks for a page
 * through requestPage, the IM client answers on another call path, and the page is posted back to
 * the model only while this widget lives. While an older page is inserted, the scroll position is
 * held at a fixed distance from the bottom. Incoming messages are queued and appended a few per
 * event-loop turn. Outgoing messages are stamped in send, appended, and optionally delivered.
 * Delegate clicks turn into link, picture, file, voice, resend and menu actions.
 */
#include "chat/VChatUI.h"

#include "chat/ChatNames.h"
#include "chat/MessageDelegate.h"
#include "chat/composer/CKeloRichEdit.h"
#include "chat/composer/ChatComposer.h"
#include "chat/model/ChatText.h"
#include "chat/voice/VoiceComposer.h"
#include "chat/voice/VoicePlayback.h"

#include "controls/CMessageBoxWnd.h"
#include "platform/base/Json.h"
#include "platform/base/Log.h"
#include "platform/base/UiThread.h"
#include "platform/im/ImClient.h"
#include "platform/im/ImTools.h"
#include "platform/ui/Skin.h"
#include "service/CSessionManager.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kelo::chat {

namespace {

// Both history queries and outgoing messages use this to pick the session type.
im::SessionType typeOf(bool team) { return team ? im::SessionType::Team : im::SessionType::P2P; }

} // namespace

// Order matters: the layout made here is what column() casts. The model must exist before
// buildList gives it to the view. buildList must run before buildComposer, because buildVoice uses
// m_delegate and m_list.
VChatUI::VChatUI(std::string sessionId, bool team, std::string myAccount, QWidget *parent)
    : QWidget(parent)
    , m_sessionId(std::move(sessionId))
    , m_team(team)
    , m_me(std::move(myAccount))
{
    setObjectName(QStringLiteral("vchat"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_model = new MessageListModel(m_me, m_team, this);
    m_model->setSessionId(m_sessionId);
    buildList();
    buildComposer();
    // The hook is set before loadOlder, so the very first load already goes through requestPage.
    m_model->setPageRequest([this](std::int64_t anchorTime, const std::string &anchorId, int limit) {
        requestPage(anchorTime, anchorId, limit);
    });
    m_model->loadOlder();
}

void VChatUI::buildList()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("ver_msg_list"));
    auto *grid = new QVBoxLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    m_list = new QListView(box);
    m_list->setObjectName(QStringLiteral("msg_list"));
    m_list->setModel(m_model);
    m_delegate = new MessageDelegate(m_me, m_team, m_list);
    m_delegate->localFileOf = [this](const im::ImMessage &msg) { return localFile(msg); };
    m_list->setItemDelegate(m_delegate);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    ui::skin::setStyleSheet(m_list, QStringLiteral("QListView { background: @surface; border: none; }"));
    m_list->verticalScrollBar()->setSingleStep(20);
    grid->addWidget(m_list);

    // The label is a child of the list and is visible from the start; onPageAdded hides it when
    // any page arrives.
    m_loading = new QLabel(tr("正在加载…"), m_list);
    m_loading->setObjectName(QStringLiteral("gif_loading"));
    ui::skin::setStyleSheet(m_loading, QStringLiteral("color: @textHint; background: transparent;"));
    m_loading->move(20, 10);

    m_newMessages = new QPushButton(tr("新消息"), m_list);
    m_newMessages->setObjectName(QStringLiteral("btn_new_msg"));
    ui::skin::setStyleSheet(m_newMessages, QStringLiteral(
        "QPushButton { color: @onAccent; background: @accentFill; border: none; border-radius: 12px; padding: 4px 14px; }"));
    m_newMessages->hide();
    connect(m_newMessages, &QPushButton::clicked, this, &VChatUI::scrollToEnd);

    m_atCount = new QPushButton(m_list);
    m_atCount->setObjectName(QStringLiteral("btn_at_count"));
    ui::skin::setStyleSheet(m_atCount, QStringLiteral(
        "QPushButton { color: @onAccent; background: @attention; border: none; border-radius: 12px; padding: 4px 14px; }"));
    m_atCount->hide();
    connect(m_atCount, &QPushButton::clicked, this, &VChatUI::jumpToMention);
    column()->addWidget(box, 1);

    QScrollBar *bar = m_list->verticalScrollBar();
    // While m_keepFromBottom is not negative, each range change keeps the same distance from the
    // bottom. Example: with max 1000 and value 200 the distance is 800; after inserting older rows
    // max becomes 1600, so value is set to 800 and the same bubbles stay in view.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (m_keepFromBottom >= 0)
            bar->setValue(max - m_keepFromBottom);
    });
    // Reaching the bottom hides the new-message button. Hitting the very top loads more history,
    // but only after the first page has been shown and the model reports there is more.
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) {
        if (atBottom())
            showNewMessageButton(false);
        if (value == 0 && m_model->firstPageShown() && m_model->canLoadOlder())
            m_model->loadOlder();
    });
    // Only inserts into the first three rows while the model is loading count as an older page.
    // The distance is taken before the rows exist, so the rangeChanged handler can restore it.
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, [this, bar](const QModelIndex &, int first) {
        if (first <= 2 && m_model->isLoading())
            m_keepFromBottom = bar->maximum() - bar->value();
    });
    connect(m_model, &MessageListModel::pageAdded, this, &VChatUI::onPageAdded);
    // The mention button sits 10 px from the top, 24 px from the right edge of the list, and is
    // hidden when the count is zero.
    connect(m_model, &MessageListModel::mentionsChanged, this, [this](int count) {
        m_atCount->setText(tr("有人@我(%1)").arg(count));
        m_atCount->setVisible(count > 0);
        m_atCount->adjustSize();
        m_atCount->move(m_list->width() - m_atCount->width() - 24, 10);
    });
    // Each mention the model counts is written to the local extension of that message.
    connect(m_model, &MessageListModel::mentionCounted, this, [](const std::string &id) {
        im::ImClient::instance().updateLocalExt(id, mentionSeenExt());
    });
    connect(m_delegate, &MessageDelegate::moreClicked, this, [this] { m_model->loadOlder(); });
    connect(m_delegate, &MessageDelegate::linkClicked, this,
            [](const QString &address) { CSessionManager::instance().SafeOpenUrl(address, true); });
    connect(m_delegate, &MessageDelegate::pictureClicked, this,
            [](const QString &file) { CSessionManager::instance().showPicture(file); });
    connect(m_delegate, &MessageDelegate::resendClicked, this, &VChatUI::resend);
    connect(m_delegate, &MessageDelegate::senderMenuRequested, this, [this](const std::string &account, const QPoint &at) {
        if (QMenu *menu = m_composer->senderMenu(account, this)) {
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        }
    });
    connect(m_delegate, &MessageDelegate::fileClicked, this,
            [this](const im::ImMessage &msg, MessageDelegate::FileAction action) { onFileAction(msg, int(action)); });
    // A changed display name only needs a repaint, because the delegate reads names while
    // painting.
    connect(&ChatNames::instance(), &ChatNames::changed, m_list->viewport(), qOverload<>(&QWidget::update));
}

// This relies on the constructor having installed a QVBoxLayout before any build step calls it.
QVBoxLayout *VChatUI::column() const { return static_cast<QVBoxLayout *>(layout()); }

// buildVoice runs here because it needs both the composer (to hold the option) and the delegate
// and list built earlier.
void VChatUI::buildComposer()
{
    m_composer = new ChatComposer(m_team, this);
    m_history = m_composer->historyButton();
    connect(m_history, &QPushButton::toggled, this, &VChatUI::historyToggled);
    connect(m_composer, &ChatComposer::outgoing, this,
            [this](const im::ImMessage &msg, bool deliver, const MentionMap &mentions) { send(msg, deliver, mentions); });
    buildVoice();
    column()->addWidget(m_composer);
}

CKeloRichEdit *VChatUI::input() const { return m_composer->input(); }

// The answer comes to this control only while it exists (a closed window gets nothing).
void VChatUI::requestPage(std::int64_t anchorTime, const std::string &anchorId, int limit)
{
    // The page is captured by value into the posted task, so the model receives its own copy on
    // the widget's side.
    const QPointer<VChatUI> self(this);
    im::ImClient::instance().queryMsg(
        m_sessionId, typeOf(m_team), limit, anchorTime,
        [self](int code, const std::string &, im::SessionType, const std::vector<im::ImMessage> &page) {
            postTo(self, [self, code, page] { self->m_model->addPage(code, page); });
        },
        anchorId);
}

// The first page ends position keeping, and after 50 ms it jumps to the newest message. Later
// pages go on to the path below.
void VChatUI::onPageAdded(int, bool first)
{
    m_loading->hide();
    if (first) {
        m_keepFromBottom = -1;
        QTimer::singleShot(50, this, &VChatUI::scrollToEnd);
        return;
    }
    // The rows above came in; the range change keeps the reader's place, then stops doing so.
    QTimer::singleShot(0, this, [this] { m_keepFromBottom = -1; });
}

bool VChatUI::atBottom() const
{
    const QScrollBar *bar = m_list->verticalScrollBar();
    // A 4 px tolerance: with max 1000, any value from 996 up counts as being at the bottom.
    return bar->value() >= bar->maximum() - 4;
}

void VChatUI::scrollToEnd()
{
    m_list->scrollToBottom();
    showNewMessageButton(false);
}

void VChatUI::showNewMessageButton(bool show)
{
    if (show) {
        m_newMessages->adjustSize();
        m_newMessages->move((m_list->width() - m_newMessages->width()) / 2,
                            m_list->height() - m_newMessages->height() - 10);
        m_newMessages->raise();
    }
    m_newMessages->setVisible(show);
}

// The newest unread mention comes into view and leaves the count.
void VChatUI::jumpToMention()
{
    // takeLastMention removes the mention from the count even when rowOf finds no row (a negative
    // row), in which case nothing scrolls.
    const int row = m_model->rowOf(m_model->takeLastMention());
    if (row >= 0)
        m_list->scrollTo(m_model->index(row), QAbstractItemView::PositionAtCenter);
}

void VChatUI::addMessage(const im::ImMessage &msg)
{
    // Whether to follow new messages is decided once per batch, before any append grows the range;
    // otherwise the first append would make a reader at the bottom look scrolled up.
    if (m_arrivals.empty() && !m_flushQueued)
        m_followArrivals = atBottom();
    m_arrivals.push_back(msg);
    if (!m_flushQueued) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, &VChatUI::flushArrivals);
    }
}

void VChatUI::flushArrivals()
{
    // Appending is cheap; laying the new bubbles out (in the next turn) is not: a few per turn.
    constexpr qint64 kBudgetMs = 4;
    constexpr int kMostPerTurn = 12;
    m_flushQueued = false;
    QElapsedTimer spent;
    spent.start();
    bool added = false;
    bool mine = false;
    // Stops at 12 messages or after 4 ms, whichever comes first; 30 queued messages therefore take
    // at least three turns.
    for (int n = 0; n < kMostPerTurn && !m_arrivals.empty() && spent.elapsed() < kBudgetMs; ++n) {
        const im::ImMessage msg = std::move(m_arrivals.front());
        m_arrivals.pop_front();
        if (m_model->appendMessage(msg)) {
            added = true;
            // A message of one's own always scrolls to the end, even when the reader had scrolled
            // up.
            mine = mine || msg.sender == m_me;
        }
    }
    if (!m_arrivals.empty()) {
        m_flushQueued = true;
        QTimer::singleShot(0, this, &VChatUI::flushArrivals);
    }
    // When appendMessage accepted nothing (for example every queued message was refused), neither
    // the scroll nor the button changes.
    if (!added)
        return;
    if (m_followArrivals || mine)
        QTimer::singleShot(0, this, &VChatUI::scrollToEnd);
    else
        showNewMessageButton(true);
}

void VChatUI::onAcknowledged(const std::string &clientMsgId, int code) { m_model->setSendResult(clientMsgId, code); }

// The entry is copied, given the downloaded path, and written back so the delegate repaints it;
// ids no longer in the model are ignored.
void VChatUI::onFileReady(const std::string &clientMsgId, const std::string &path)
{
    const int row = m_model->rowOf(clientMsgId);
    if (row < 0)
        return;
    im::ImMessage msg = m_model->entry(row).msg;
    msg.localPath = path;
    m_model->updateMessage(msg);
}

bool VChatUI::sendText() { return m_composer->sendText(); }

void VChatUI::onProgress(const std::string &clientMsgId, std::int64_t done, std::int64_t total)
{
    // Percent done: 512 of 2048 bytes gives 25; an unknown total of 0 gives 0 instead of dividing
    // by zero.
    m_model->setProgress(clientMsgId, total > 0 ? int(done * 100 / total) : 0);
}

// Only the payload fields are copied; send gives the copy a new client id, time and status, so it
// is appended as a new entry, and this code leaves the failed one in place.
void VChatUI::resend(const im::ImMessage &failed)
{
    im::ImMessage again;
    again.type = failed.type;
    again.content = failed.content;
    again.attach = failed.attach;
    again.serverExt = failed.serverExt;
    again.localPath = failed.localPath;
    send(again);
}

// With deliver false the message is only appended and announced with status Sent; nothing goes to
// the IM client. Time is whole seconds in milliseconds, e.g. 12 s becomes 12000.
void VChatUI::send(im::ImMessage msg, bool deliver, const MentionMap &mentions)
{
    msg.clientMsgId = im::tools::uuid();
    msg.sessionType = typeOf(m_team);
    msg.sessionId = m_sessionId;
    msg.receiver = m_sessionId;
    msg.sender = m_me;
    msg.time = QDateTime::currentSecsSinceEpoch() * 1000;
    msg.status = deliver ? im::kMsgStatusSending : im::kMsgStatusSent;
    applySettings(msg, mentions);
    m_model->appendMessage(msg);
    // A file bubble gets 50 ms before scrolling; other kinds scroll on the next turn.
    QTimer::singleShot(msg.type == im::kMsgFile ? 50 : 0, this, &VChatUI::scrollToEnd);
    if (deliver) {
        im::ProgressCallback progress;
        // Only files report progress. Each report is posted back through the QPointer, so reports
        // after the widget closes are dropped.
        if (msg.type == im::kMsgFile) {
            const QPointer<VChatUI> self(this);
            progress = [self, id = msg.clientMsgId](std::int64_t done, std::int64_t total) {
                postTo(self, [self, id, done, total] { self->onProgress(id, done, total); });
            };
        }
        im::ImClient::instance().sendMsg(msg, std::move(progress));
    }
    emit messageSent(msg);
}

void VChatUI::buildVoice()
{
    // The voice composer is owned by the chat composer, which also hosts its option control.
    m_voice = new VoiceComposer(m_sessionId, m_me, m_composer);
    m_composer->addVoice(m_voice->option(), m_voice);
    connect(m_voice, &VoiceComposer::recorded, this, &VChatUI::sendVoice);
    connect(m_voice, &VoiceComposer::left, this, [this] { input()->setFocus(); });
    connect(m_delegate, &MessageDelegate::voiceClicked, this, &VChatUI::playVoice);
    const VoicePlayback &playback = VoicePlayback::instance();
    // Start, each animation frame and stop all just repaint the viewport; the delegate reads the
    // playback state while painting.
    for (auto signal : {&VoicePlayback::started, &VoicePlayback::frameChanged})
        connect(&playback, signal, m_list->viewport(), qOverload<>(&QWidget::update));
    connect(&playback, &VoicePlayback::stopped, m_list->viewport(), qOverload<>(&QWidget::update));
    // A played voice message gets the played sub-status so its bubble redraws without the unplayed
    // mark.
    connect(&playback, &VoicePlayback::markedPlayed, this, [this](const std::string &id) {
        const int row = m_model->rowOf(id);
        if (row < 0)
            return;
        im::ImMessage msg = m_model->entry(row).msg;
        msg.subStatus = im::kMsgSubStatusPlayed;
        m_model->updateMessage(msg);
    });
}

// A voice file that is not on disk is not played, and nothing is said; a machine without a speaker is told so.
void VChatUI::playVoice(const im::ImMessage &msg)
{
    // Only the no-device code is shown to the user; toggle starts or stops playback of this
    // message.
    const int code = VoicePlayback::instance().toggle(msg);
    if (code == im::kResNoDevice)
        CMessageBoxWnd::ShowMessageBox(false, tr("没有找到播放设备,无法播放语音(错误码 %1)").arg(code), tr("确定"),
                                       window(), 0);
}

void VChatUI::sendVoice(const QString &path, qint64 durationMs)
{
    // A recording made while muted is dropped and never sent.
    if (m_muted)
        return;
    Json::Value attach(Json::objectValue);
    attach["dur"] = Json::Int64(durationMs);
    im::ImMessage msg;
    msg.type = im::kMsgAudio;
    msg.attach = json::write(attach);
    msg.localPath = path.toStdString();
    send(msg);
}

// Muting also unchecks the voice option so recording mode is left, and disables the option until
// unmuted.
void VChatUI::setMuted(bool muted)
{
    m_muted = muted;
    m_composer->setMuted(muted);
    m_voice->option()->setEnabled(!muted);
    if (muted)
        m_voice->option()->setChecked(false);
}

QString VChatUI::localFile(const im::ImMessage &msg)
{
    // The log keeps the path of a finished download (and the message-extension store a copy of it).
    const QString path = QString::fromStdString(msg.localPath);
    // Empty when the message has no path or the path is not an existing regular file.
    return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

void VChatUI::onFileAction(const im::ImMessage &msg, int action)
{
    const QString file = localFile(msg);
    switch (MessageDelegate::FileAction(action)) {
    case MessageDelegate::FileAction::Open:
        CSessionManager::instance().openDocument(file);
        return;
    case MessageDelegate::FileAction::OpenFolder:
        CSessionManager::instance().openDocument(QFileInfo(file).absolutePath());
        return;
    case MessageDelegate::FileAction::StopUpload:
        im::ImClient::instance().stopSendMsg(msg.clientMsgId);
        return;
    case MessageDelegate::FileAction::Download:
        break;
    }
    // The dialog suggests the attachment's file name; a cancelled dialog returns an empty name and
    // nothing is downloaded.
    const QString target = QFileDialog::getSaveFileName(this, tr("保存文件"), fileAttach(msg.attach).name,
                                                        tr("所有文件(*.*)"));
    if (target.isEmpty())
        return;
    const QPointer<VChatUI> self(this);
    const std::string id = msg.clientMsgId;
    // Only a successful download reaches onFileReady, and only while this widget still exists;
    // other result codes are dropped here.
    im::ImClient::instance().downloadMedia(msg, target.toStdString(), {}, [self, id](int code, const std::string &path) {
        if (code == im::kResSuccess)
            postTo(self, [self, id, path] { self->onFileReady(id, path); });
    });
}

} // namespace kelo::chat
