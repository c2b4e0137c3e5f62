#pragma once

#include "platform/im/ImTypes.h"
#include "platform/ui/SkinWindow.h"

#include <QPointer>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextBrowser;

namespace kelo::chat {

class CHistoryListUI;
class CTeamNoticeListUI;
class VChatUI;
struct Announcement;

// The window of one conversation (a team's group chat or a one-to-one chat with a manager): the chat control,
// for a team the right column with the newest announcement and the team's picture link, and the side panel
// with the announcement history and the message history. Received messages, acknowledgements and arrived
// files of its conversation reach it from the IM event hub; a team event "muted" for the user disables sending.
class CChartWnd : public ui::SkinWindow
{
    Q_OBJECT
public:
    static constexpr int kTeamWiden = 150;
    static constexpr int kPersonWiden = 330;

    CChartWnd(const QString &displayName, std::string sessionId, bool team, QWidget *owner = nullptr);
    ~CChartWnd() override;

    const std::string &sessionId() const { return m_sessionId; }
    bool isTeam() const { return m_team; }
    VChatUI *chat() const { return m_chat; }
    CHistoryListUI *history() const { return m_history; }
    CTeamNoticeListUI *announcements() const { return m_anns; }

    // The side panel's tabs: 0 announcements, 1 message history.
    void openTab(int tab);
    void closeTab(int tab);
    bool tabOpen(int tab) const;

    // The newest announcement in the right column (nothing when there is none).
    void showFirstAnnouncement(const std::vector<Announcement> &page);
    // Where the n-th chat window goes: the screen's centre, moved 20 pixels right and down per open window.
    static QPoint placement(const QRect &screen, const QSize &size, int openWindows);

protected:
    QString layoutName() const override { return QStringLiteral("Chart_Wnd"); }
    QWidget *createControl(const QString &tag, QWidget *parent) override;
    void initWindow() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void connectIm();
    void onMessage(const im::ImMessage &msg);
    void queryTeam();
    void updateFirstNotice();
    void checkMembers();
    void fetchPeerSign();
    void showTeamPicture(const std::string &picUrl);
    void setPanelShown(bool shown);

    QString m_displayName;
    std::string m_sessionId;
    bool m_team = false;
    VChatUI *m_chat = nullptr;
    CHistoryListUI *m_history = nullptr;
    CTeamNoticeListUI *m_anns = nullptr;
    QStackedWidget *m_tabs = nullptr;
    QTextBrowser *m_teamAnn = nullptr;
    QPushButton *m_link = nullptr;
    bool m_tabOpen[2] = {false, false};
    bool m_markReadQueued = false;
};

} // namespace kelo::chat
