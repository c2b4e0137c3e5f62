#pragma once

#include "chat/model/ChatText.h"

#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kelo::chat {

// The announcement-history tab: the team's announcements from the service, 8 per page, newest first, with
// "显示更多公告" for the next page. Texts are plain, their http(s) addresses links opened without the ticket.
class CTeamNoticeListUI : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 8;

    CTeamNoticeListUI(std::string teamId, QWidget *parent = nullptr);

    void load();   // the current page
    void reset();  // page 0, empty
    int page() const { return m_page; }
    int count() const { return int(m_items.size()); }
    QPushButton *moreButton() const { return m_more; }
    // The announcements shown, top to bottom.
    const std::vector<Announcement> &items() const { return m_items; }
    // A page as it arrived (records in reply order; empty for a failed or empty reply).
    void addPage(const std::vector<Announcement> &page);

private:
    QWidget *itemFor(const Announcement &a);
    void showEnd();
    void showFailed();

    std::string m_teamId;
    int m_page = 0;
    std::vector<Announcement> m_items;
    QVBoxLayout *m_column = nullptr;
    QPushButton *m_more = nullptr;
    QWidget *m_lastStop = nullptr; // the last announcement's last Tab stop, the list itself before any
    QLabel *m_empty = nullptr;
};

// The label of an announcement text or a team's first announcement: plain text with http(s) links, which
// open through the page opener without the ticket.
QLabel *announcementLabel(const QString &text, QWidget *parent);

} // namespace kelo::chat
