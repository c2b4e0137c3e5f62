#pragma once

#include "platform/ui/SkinWindow.h"
#include "service/CSessionManager.h"

#include <QStringList>

#include <vector>

class QListWidget;
class QTimer;

// The new-message pop-up beside the tray icon: one row per session with unread messages (avatar, name,
// count), "查看全部" and "忽略全部". It hides itself 3 seconds after it showed, unless the pointer is over
// it. Entries can be opened only while a chat opener exists (setEntriesOpenable): until then they show no
// hand cursor, say why in their tooltip, ignore clicks, and "查看全部" is disabled.
class CMessageShowWnd : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    static constexpr int kHideCheckMs = 3000;

    explicit CMessageShowWnd(QWidget *owner = nullptr);

    // Fills and places the pop-up for these sessions at the cursor and shows it; nothing when it is already
    // shown or the list is empty.
    void showFor(const std::vector<kelo::UnreadSession> &sessions, const QPoint &cursor);
    void hidePopup();
    void setEntriesOpenable(bool openable);
    bool entriesOpenable() const { return m_openable; }
    bool shown() const { return m_shown; }
    int rowCount() const;

signals:
    void openSessionsRequested(const QStringList &sessionIds);
    void ignoreAllRequested();

protected:
    QString layoutName() const override { return QStringLiteral("Chart_Unread_Msg_Wnd"); }
    void initWindow() override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void fill(const std::vector<kelo::UnreadSession> &sessions);
    void applyOpenable();
    QStringList allSessionIds() const;

    QListWidget *m_list = nullptr;
    QTimer *m_hideTimer = nullptr;
    QStringList m_sessionIds;
    bool m_shown = false;
    bool m_hovered = false;
    bool m_openable = false;
};
