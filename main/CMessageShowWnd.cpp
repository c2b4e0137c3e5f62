#include "main/CMessageShowWnd.h"

#include "controls/CHeaderIconUI.h"
#include "main/TrayLogic.h"
#include "service/CUserManager.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTimer>

CMessageShowWnd::CMessageShowWnd(QWidget *owner)
    : SkinWindow(owner)
    , m_hideTimer(new QTimer(this))
{
    setKind(Kind::Tool);
    setTopmost(true);
    m_hideTimer->setInterval(kHideCheckMs);
    connect(m_hideTimer, &QTimer::timeout, this, [this] {
        if (!m_hovered)
            hidePopup();
    });
}

void CMessageShowWnd::initWindow()
{
    m_list = find<QListWidget>(QStringLiteral("unread_sessions"));
    on(kelo::ui::Notify::ItemClick, QStringLiteral("unread_sessions"),
       [this](const kelo::ui::Notification &n) {
           if (m_openable && n.index >= 0 && n.index < m_sessionIds.size())
               emit openSessionsRequested({m_sessionIds.at(n.index)});
       });
    onClick(QStringLiteral("btnOpenAll"), [this] {
        if (!m_openable)
            return;
        const QStringList ids = m_sessionIds;
        hidePopup();
        emit openSessionsRequested(ids);
    });
    onClick(QStringLiteral("btnIgnoreAll"), [this] {
        hidePopup();
        emit ignoreAllRequested();
    });
}

void CMessageShowWnd::setEntriesOpenable(bool openable)
{
    m_openable = openable;
    applyOpenable();
}

// The list's hand cursor and the rows' tooltips follow whether an entry can be opened.
void CMessageShowWnd::applyOpenable()
{
    if (!m_list)
        return;
    m_list->viewport()->setCursor(m_openable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const QString why = m_openable ? QString() : tr("聊天功能即将开放，敬请期待");
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        item->setFlags(m_openable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
        item->setToolTip(why);
    }
    if (auto *openAll = findOptional<QWidget>(QStringLiteral("btnOpenAll"))) {
        openAll->setEnabled(m_openable);
        openAll->setToolTip(why);
    }
}

int CMessageShowWnd::rowCount() const
{
    return m_list ? m_list->count() : 0;
}

void CMessageShowWnd::showFor(const std::vector<kelo::UnreadSession> &sessions, const QPoint &cursor)
{
    if (m_shown || sessions.empty() || !create())
        return;
    m_shown = true;
    fill(sessions);
    const QScreen *screen = QGuiApplication::screenAt(cursor);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect place = kelo::tray::popupGeometry(int(sessions.size()), cursor, screen->availableGeometry());
    setFixedSize(place.size());
    move(place.topLeft());
    show();
    raise();
    m_hideTimer->start();
}

void CMessageShowWnd::hidePopup()
{
    m_hideTimer->stop();
    hide();
    m_shown = false;
    m_hovered = false;
    m_sessionIds.clear();
    if (m_list)
        m_list->clear();
}

void CMessageShowWnd::fill(const std::vector<kelo::UnreadSession> &sessions)
{
    if (auto *caption = find<QLabel>(QStringLiteral("msgbox_caption")))
        caption->setText(kelo::tray::popupCaption(int(sessions.size())));
    m_list->clear();
    m_sessionIds.clear();
    for (const kelo::UnreadSession &entry : sessions) {
        auto *item = new QListWidgetItem(m_list);
        item->setSizeHint(QSize(kelo::tray::kPopupWidth - 2, kelo::tray::kPopupRowHeight));
        QWidget *row = loadItem(QStringLiteral("Chart_Unread_Msg_Item"), m_list);
        if (!row)
            continue;
        const QString teamName = entry.sessionType == 1
            ? kelo::CUserManager::instance().name(kelo::CUserManager::NameMap::DisplayName, entry.sessionId)
            : QString();
        if (auto *avatar = row->findChild<CHeaderIconUI *>(QStringLiteral("lab_header")))
            avatar->SetBkImage(kelo::tray::entryAvatar(entry));
        if (auto *sender = row->findChild<QLabel *>(QStringLiteral("lab_sender"))) {
            sender->setTextFormat(Qt::PlainText);
            sender->setText(kelo::tray::entryName(entry, teamName));
        }
        if (auto *count = row->findChild<QLabel *>(QStringLiteral("lab_unread_count")))
            count->setText(QString::number(entry.unreadCount));
        row->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_list->setItemWidget(item, row);
        m_sessionIds.append(QString::fromStdString(entry.sessionId));
    }
    applyOpenable();
}

void CMessageShowWnd::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    SkinWindow::enterEvent(event);
}

void CMessageShowWnd::leaveEvent(QEvent *event)
{
    m_hovered = false;
    SkinWindow::leaveEvent(event);
}
