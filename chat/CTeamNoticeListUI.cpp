/*
 * Shows a team's announcement history page by page inside a scroll area. The constructor builds a
 * column holding a placeholder picture, the "more" button and a stretch. load asks the service for
 * page m_page, and the reply arrives as addPage, which inserts announcement widgets above the
 * button, or as showFailed. reset empties the list back to page 0, and announcementLabel builds
 * the text labels the items use. Tab order is chained item by item through m_lastStop, so the
 * keyboard walks the list from the top and ends on the button.
 */
#include "chat/CTeamNoticeListUI.h"

#include "platform/base/Log.h"
#include "platform/base/UiThread.h"
#include "service/CSessionManager.h"
#include "service/CUserManager.h"
#include "service/ServiceReply.h"
#include "service/ServiceRequest.h"

#include "platform/ui/SkinPalette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelo::chat {

QLabel *announcementLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::RichText);
    label->setText(richTextOf(text));
    label->setWordWrap(true);
    // With external opening off, Qt does not open links itself; the label emits linkActivated
    // instead, and each address goes through the session manager's opener.
    label->setOpenExternalLinks(false);
    // Besides mouse selection, this lets links take keyboard focus and be activated from the
    // keyboard.
    label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    QObject::connect(label, &QLabel::linkActivated, label,
                     [](const QString &address) { CSessionManager::instance().SafeOpenUrl(address, true); });
    return label;
}

CTeamNoticeListUI::CTeamNoticeListUI(std::string teamId, QWidget *parent)
    : QWidget(parent)
    , m_teamId(std::move(teamId))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("scroll_anns"));
    scroll->setAccessibleName(tr("历史公告")); // a Tab stop: the arrow keys scroll the announcements
    scroll->setWidgetResizable(true);
    // The scroll area is the first Tab stop, so the first announcement's stops are chained after
    // it.
    m_lastStop = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("list_anns_content"));
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(10, 8, 10, 10);
    m_column->setSpacing(8);
    m_empty = new QLabel(content);
    m_empty->setObjectName(QStringLiteral("lab_no_ann"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setPixmap(QPixmap(QStringLiteral(":/skin/img/His_No_Ann_Data.png")));
    // The column's fixed items are, in order, the placeholder, the button and the stretch; reset
    // keeps exactly these three, and addPage inserts above the button.
    m_column->addWidget(m_empty);
    m_more = new QPushButton(tr("显示更多公告"), content);
    m_more->setObjectName(QStringLiteral("btn_load_ann_history"));
    m_more->setProperty("skin", QStringLiteral("link"));
    connect(m_more, &QPushButton::clicked, this, &CTeamNoticeListUI::load);
    m_column->addWidget(m_more);
    m_column->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

void CTeamNoticeListUI::reset()
{
    m_page = 0;
    m_items.clear();
    // Index 1 is the first announcement while any remain, since the placeholder stays at 0 and the
    // button and stretch are the last two: with 5 announcements the count is 8, and five takes
    // leave 3.
    while (m_column->count() > 3) {
        QLayoutItem *item = m_column->takeAt(1);
        // Taking an item out of the layout does not delete its widget, so both are deleted here.
        delete item->widget();
        delete item;
    }
    m_empty->show();
    m_more->setText(tr("显示更多公告"));
    m_more->setEnabled(true);
}

// The reply reaches this list only while it exists.
void CTeamNoticeListUI::load()
{
    const std::string path = announcePath(CUserManager::instance().user().userId, m_teamId, m_page, kPageSize);
    const QPointer<CTeamNoticeListUI> self(this);
    service::send(service::clientApiCall(path, [self](const http::HttpReply &reply) {
        // A failed request and a reply that noServiceAnswer rejects both show as a failure, not as
        // an empty history.
        if (!reply.succeeded() || noServiceAnswer(reply.body)) {
            postTo(self, [self] { self->showFailed(); });
            return;
        }
        const std::vector<Announcement> page = readAnnouncements(reply.body);
        // The page is parsed inside the reply callback, and a copy is posted to the list, where
        // addPage runs.
        postTo(self, [self, page] { self->addPage(page); });
    }));
}

// Neither "no announcement" nor "all shown": the page did not come, and the button asks for it again.
void CTeamNoticeListUI::showFailed()
{
    // The placeholder would read as an empty history, so it is hidden while the retry text shows.
    m_empty->hide();
    m_more->setText(tr("公告没有取到，点击重试"));
    m_more->setEnabled(true);
}

void CTeamNoticeListUI::addPage(const std::vector<Announcement> &page)
{
    // Only a non-empty page advances the page number, so after a failed or empty reply the next
    // load asks for the same page again.
    if (!page.empty())
        ++m_page;
    for (const Announcement &a : page) {
        m_items.push_back(a);
        QWidget *item = itemFor(a);
        // count() - 2 is the button's index, so each item lands just above the button and below
        // the items already shown.
        m_column->insertWidget(m_column->count() - 2, item);
        for (QWidget *stop : item->findChildren<QWidget *>()) { // Tab reads the list from the top, "more" last
            if (stop->focusPolicy() & Qt::TabFocus) {
                QWidget::setTabOrder(m_lastStop, stop);
                m_lastStop = stop;
            }
        }
        // Re-pointed after each item, so the button always follows the latest last stop.
        QWidget::setTabOrder(m_lastStop, m_more);
    }
    m_empty->setVisible(m_items.empty());
    // A short page means there is no more: with 8 per page, a reply of 5 ends the list. A full
    // page of 8 keeps the button, and the next load's empty reply then shows the end.
    if (int(page.size()) < kPageSize)
        showEnd();
}

void CTeamNoticeListUI::showEnd()
{
    m_more->setText(tr("已显示全部公告"));
    m_more->setEnabled(false);
}

QWidget *CTeamNoticeListUI::itemFor(const Announcement &a)
{
    auto *item = new QWidget;
    item->setObjectName(QStringLiteral("ann_item"));
    item->setProperty("annid", QString::fromStdString(a.id));
    ui::skin::setStyleSheet(item, QStringLiteral("QWidget#ann_item { background: @base; border: 1px solid @divider; border-radius: 4px; }"));
    auto *rows = new QVBoxLayout(item);
    rows->setContentsMargins(8, 6, 8, 6);
    auto *head = new QHBoxLayout;
    auto *date = new QLabel(a.date, item);
    date->setObjectName(QStringLiteral("lab_sender_time"));
    // Date and sender are plain text, so any markup in them is shown as written, not interpreted.
    date->setTextFormat(Qt::PlainText);
    ui::skin::setStyleSheet(date, QStringLiteral("color: @textHint; border: none;"));
    auto *sender = new QLabel(a.sender, item);
    sender->setObjectName(QStringLiteral("lab_sender_name"));
    sender->setTextFormat(Qt::PlainText);
    ui::skin::setStyleSheet(sender, QStringLiteral("color: @linkSoft; border: none;"));
    head->addWidget(date);
    head->addStretch(1);
    head->addWidget(sender);
    auto *remove = new QPushButton(tr("删除"), item);
    remove->setObjectName(QStringLiteral("btn_ann_del"));
    remove->setProperty("skin", QStringLiteral("link"));
    // Shown only on the current user's own announcements; an empty poster id never matches.
    remove->setVisible(!a.posterId.empty() && a.posterId == CUserManager::instance().user().userId);
    remove->setEnabled(false); // the service has no request for deleting an announcement
    head->addWidget(remove);
    rows->addLayout(head);
    QLabel *text = announcementLabel(a.text, item);
    text->setObjectName(QStringLiteral("ann_rich"));
    ui::skin::setStyleSheet(text, QStringLiteral("color: @textMuted; border: none;"));
    text->setMinimumHeight(30);
    rows->addWidget(text);
    return item;
}

} // namespace kelo::chat
