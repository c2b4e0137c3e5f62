#pragma once

#include <QAbstractItemModel>
#include <QString>

#include <map>
#include <string>
#include <vector>

namespace kelo::chat {

// One row of the team list: a team's own row or one of its managers.
struct TeamMemberModel
{
    std::string id;      // the team id, or the manager's IM account
    QString name;        // class number or the team's IM name; the manager's display name or account
    QString avatar;      // local picture file; empty: the default picture
    QString typeText;    // "[班级]", or the manager's type ("老师" by default)
    std::string itemKey; // the team id, or account + ";" + team id
    std::string qq;      // a butler's messenger number
    bool isTeamRow = false;
    std::string teamId;
    QString headerText;  // the class type name
    QString subText;
    int unreadCount = 0;
};

// The team list: one group per open team (newest on top) holding the team's row and its managers' rows (the
// newest manager right under the team row). Rows are found by their id: a conversation's unread count shows
// on every row of that id.
class TeamListModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Role { UnreadRole = Qt::UserRole + 1, TypeTextRole, AvatarRole, IsTeamRowRole, IsHeaderRole, IdRole };

    explicit TeamListModel(QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // A new team's group on top; a team listed already gets its row replaced.
    void addTeam(const TeamMemberModel &teamRow);
    // Under the team row; false when the team is not listed. A manager listed already is updated.
    bool addManager(const TeamMemberModel &manager);
    void removeTeam(const std::string &teamId);
    void removeManager(const std::string &account, const std::string &teamId);

    bool hasTeam(const std::string &teamId) const;
    std::vector<std::string> teamIds() const;
    // nullptr for a group header.
    const TeamMemberModel *member(const QModelIndex &index) const;
    std::vector<QModelIndex> indexesOf(const std::string &id) const;

    // Changes every row of `id`.
    void setUnread(const std::string &id, int count);
    void addUnread(const std::string &id, int count = 1);
    int unreadOf(const std::string &id) const; // the first row's count
    // Every row's count from the map by id (0 for ids it lacks).
    void setUnreadCounts(const std::map<std::string, int> &counts);
    void setCard(const std::string &account, const QString &name, const QString &typeText, const std::string &qq);
    void setAvatar(const std::string &account, const QString &file);
    void setTeamNames(const std::string &teamId, const QString &name, const QString &header);

private:
    struct Group
    {
        quintptr key = 0;
        std::vector<TeamMemberModel> rows; // the team row first
    };
    int groupRow(const std::string &teamId) const;
    int groupRowOfKey(quintptr key) const;
    template<typename Change> void changeRows(const std::string &id, Change change);

    std::vector<Group> m_groups;
    quintptr m_nextKey = 1;
};

} // namespace kelo::chat
