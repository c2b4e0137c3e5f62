#include "chat/CHistoryListUI.h"

#include "chat/ChatNames.h"
#include "chat/model/ChatText.h"

#include "platform/base/UiThread.h"
#include "platform/im/ImClient.h"
#include "service/CUserManager.h"
#include "service/Formats.h"

#include "platform/ui/SkinPalette.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelo::chat {

namespace {

constexpr int kMsgRole = Qt::UserRole + 1;

} // namespace

CHistoryListUI::CHistoryListUI(std::string sessionId, bool team, QWidget *parent)
    : QWidget(parent)
    , m_sessionId(std::move(sessionId))
    , m_team(team)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("edit_history_search"));
    m_search->setPlaceholderText(tr("搜索聊天记录"));
    m_search->setAccessibleName(m_search->placeholderText());
    m_search->setClearButtonEnabled(true);
    connect(m_search, &QLineEdit::returnPressed, this, [this] { search(m_search->text()); });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty() && m_searching)
            load();
    });
    column->addWidget(m_search);
    m_more = new QPushButton(this);
    m_more->setObjectName(QStringLiteral("btn_history_more"));
    m_more->setProperty("skin", QStringLiteral("link"));
    connect(m_more, &QPushButton::clicked, this, &CHistoryListUI::more);
    column->addWidget(m_more);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list_history_items"));
    m_list->setWordWrap(true);
    m_list->setFrameShape(QFrame::NoFrame);
    ui::skin::setStyleSheet(m_list, QStringLiteral("QListWidget { background: @base; } QListWidget::item { padding: 4px 2px; "
                                         "border-bottom: 1px solid @divider; }"));
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const int index = item->data(kMsgRole).toInt();
        if (m_searching && index >= 0 && index < int(m_results.size()))
            showFrom(m_results[std::size_t(index)]);
    });
    column->addWidget(m_list, 1);
    setMoreState(true);
}

void CHistoryListUI::setMoreState(bool canLoad)
{
    m_more->setText(canLoad ? tr("显示更多历史记录") : tr("已经显示全部记录"));
    m_more->setEnabled(canLoad);
}

void CHistoryListUI::clear()
{
    m_list->clear();
    m_results.clear();
    m_anchorTime = 0;
    m_anchorId.clear();
    m_first = true;
}

void CHistoryListUI::load()
{
    clear();
    m_searching = false;
    m_more->show();
    setMoreState(true);
    request(0, {});
}

void CHistoryListUI::more()
{
    if (!m_searching)
        request(m_anchorTime, m_anchorId);
}

void CHistoryListUI::showFrom(const im::ImMessage &msg)
{
    // `msg` may be one of the search results that clear() ends
    const std::int64_t time = msg.time;
    const std::string id = msg.clientMsgId;
    clear();
    m_searching = false;
    m_more->show();
    setMoreState(true);
    // The page older than the message's successor in time: the message itself comes first.
    request(time + 1, {}, id);
}

// The answer reaches this list only while it exists.
void CHistoryListUI::request(std::int64_t anchorTime, const std::string &anchorId, const std::string &select)
{
    const QPointer<CHistoryListUI> self(this);
    im::ImClient::instance().queryMsg(
        m_sessionId, m_team ? im::SessionType::Team : im::SessionType::P2P, kPageSize, anchorTime,
        [self, select](int code, const std::string &, im::SessionType, const std::vector<im::ImMessage> &page) {
            postTo(self, [self, code, page, select] { self->onPage(code, page, select); });
        },
        anchorId);
}

void CHistoryListUI::onPage(int code, const std::vector<im::ImMessage> &newestFirst, const std::string &select)
{
    if (code != im::kResSuccess || m_searching)
        return;
    const int before = m_list->count();
    for (const im::ImMessage &msg : newestFirst) {
        m_anchorTime = msg.time;
        m_anchorId = msg.clientMsgId;
        if (msg.type != im::kMsgNotification && msg.type != im::kMsgTips)
            addEntry(0, msg);
    }
    setMoreState(int(newestFirst.size()) >= kPageSize);
    const int added = m_list->count() - before;
    int current = m_first ? m_list->count() - 1 : added;
    for (int row = 0; !select.empty() && row < m_list->count(); ++row) {
        if (m_list->item(row)->data(Qt::UserRole).toString().toStdString() == select)
            current = row;
    }
    if (current >= 0 && current < m_list->count())
        m_list->setCurrentRow(current);
    m_first = false;
    emit loaded();
}

void CHistoryListUI::addEntry(int row, const im::ImMessage &msg)
{
    ChatNames &names = ChatNames::instance();
    names.want(msg.sender);
    const QString type = names.typeText(msg.sender);
    const QString title = QStringLiteral("【%1】%2  %3")
                              .arg(type.isEmpty() ? tr("学员") : type, names.displayName(msg.sender),
                                   conversationTime(msg.time));
    QString body = summaryOf(msg);
    if (msg.type == im::kMsgFile)
        body = fileAttach(msg.attach).name + QStringLiteral("  ") + sizeText(fileAttach(msg.attach).size);
    else if (msg.type == im::kMsgAudio)
        body = tr("[语音] %1").arg(voiceDurationText(msg.attach));
    auto *item = new QListWidgetItem(title + QLatin1Char('\n') + body);
    item->setData(Qt::UserRole, QString::fromStdString(msg.clientMsgId));
    const bool mine = msg.sender == CUserManager::instance().imAccount();
    item->setForeground(mine ? ui::skin::role(u"accent") : ui::skin::role(u"linkSoft"));
    item->setToolTip(names.displayName(msg.sender));
    m_list->insertItem(row, item);
}

void CHistoryListUI::search(const QString &keyword)
{
    if (keyword.trimmed().isEmpty()) {
        load();
        return;
    }
    m_searching = true;
    m_more->hide();
    const QPointer<CHistoryListUI> self(this);
    im::ImClient::instance().searchMsg(
        m_sessionId, m_team ? im::SessionType::Team : im::SessionType::P2P, keyword.trimmed().toStdString(),
        kSearchLimit, [self](int code, const std::string &, im::SessionType, const std::vector<im::ImMessage> &found) {
            postTo(self, [self, code, found] { self->onResults(code, found); });
        });
}

void CHistoryListUI::onResults(int code, const std::vector<im::ImMessage> &newestFirst)
{
    if (code != im::kResSuccess || !m_searching)
        return;
    m_list->clear();
    m_results = newestFirst;
    for (std::size_t i = 0; i < m_results.size(); ++i) {
        addEntry(m_list->count(), m_results[i]);
        m_list->item(m_list->count() - 1)->setData(kMsgRole, int(i));
    }
    if (m_results.empty())
        m_list->addItem(tr("没有找到相关的聊天记录"));
}

} // namespace kelo::chat
