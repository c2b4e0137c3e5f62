#pragma once

#include "chat/model/TeamListModel.h"
#include "platform/im/ImTypes.h"

#include <QTreeView>

class QLabel;
class QPushButton;

namespace kelo::chat {

// The team list in the main window: one collapsible group per open team (the class type name on its header
// line, the team's row and a row per manager), unread badges that follow the session's unread list, and a
// double click opening the conversation. Built after the first complete team sync of the IM layer with the
// service's class names and open flags; team events (joined, removed, dismissed, managers added or removed,
// members synced) change it live. In place of teams it says that the account has none, or that they did not
// come, with a button that asks again. One per process: current() reaches it.
class CKeloTeamListUI : public QTreeView
{
    Q_OBJECT
public:
    explicit CKeloTeamListUI(QWidget *parent = nullptr);
    ~CKeloTeamListUI() override;

    static CKeloTeamListUI *current();
    TeamListModel &teams() { return *m_model; }
    // The first row of a conversation id, or nullptr.
    const TeamMemberModel *rowOf(const std::string &id) const;

    // Asks the layer for my teams and the service for their names and open flags; adds the open ones.
    void loadTeams();
    // The service's answer for `teams` (an empty body: it did not come, and an empty list offers a retry).
    void addOpenTeams(const std::vector<im::TeamInfo> &teams, const std::string &replyBody);
    void addManagers(const std::string &teamId, const std::vector<im::TeamMemberInfo> &members);
    void removeTeam(const std::string &teamId);

signals:
    void teamsShown(int count);

private:
    enum class Status { Loading, Shown, NoTeam, Failed };
    void showStatus(Status status);
    void connectIm();
    void onDataSync(int syncType);
    void onTeamEvent(const im::TeamEvent &event);
    void queryMembers(const std::string &teamId);
    void addManager(const std::string &account, const std::string &teamId);
    void fetchCards(const std::vector<std::string> &accounts);
    void applyCards(const std::vector<im::NameCard> &cards);
    void refreshAvatars();
    void followUnread();
    void restoreUnread();

    TeamListModel *m_model = nullptr;
    QLabel *m_noTeam = nullptr;
    QPushButton *m_retry = nullptr;
    int m_teamCount = -1;
    int m_memberSyncs = 0;
};

} // namespace kelo::chat
