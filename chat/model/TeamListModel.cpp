/*
 * A two-level Qt item model for the team list. Top-level rows are group headers, one per team;
 * their children are the team's own row followed by its managers' rows. Header indexes carry
 * internal id 0, while child indexes carry their group's key, taken from m_nextKey starting at 1.
 * Because of this, parent() and member() find the group by key even after groups above it have
 * been inserted or removed. Mutators find a group by the teamId of its first row and emit the
 * matching insert, remove or dataChanged signals. Per-id updates go through changeRows, which
 * touches every row with that id in every group.
 */
#include "chat/model/TeamListModel.h"

namespace kelo::chat {

TeamListModel::TeamListModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

// Group headers carry the id 0; rows carry their group's key, which never changes while the group is listed.
QModelIndex TeamListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < int(m_groups.size()) ? createIndex(row, 0, quintptr(0)) : QModelIndex();
    // Only headers have children; an index with a nonzero id is never a parent, which keeps the
    // tree at two levels.
    if (parent.internalId() != 0 || parent.row() >= int(m_groups.size()))
        return {};
    const Group &group = m_groups[std::size_t(parent.row())];
    // The group's key is used instead of its row because addTeam inserts at row 0, shifting every
    // group's row while the key stays the same.
    return row < int(group.rows.size()) ? createIndex(row, 0, group.key) : QModelIndex();
}

QModelIndex TeamListModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || child.internalId() == 0)
        return {};
    // A key whose group has been removed finds no row here, so the stale child gets an invalid
    // parent.
    const int row = groupRowOfKey(child.internalId());
    return row < 0 ? QModelIndex() : createIndex(row, 0, quintptr(0));
}

int TeamListModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(m_groups.size());
    if (parent.internalId() != 0 || parent.row() >= int(m_groups.size()))
        return 0;
    return int(m_groups[std::size_t(parent.row())].rows.size());
}

int TeamListModel::columnCount(const QModelIndex &) const { return 1; }

const TeamMemberModel *TeamListModel::member(const QModelIndex &index) const
{
    if (!index.isValid() || index.internalId() == 0)
        return nullptr;
    const int group = groupRowOfKey(index.internalId());
    if (group < 0 || index.row() >= int(m_groups[std::size_t(group)].rows.size()))
        return nullptr;
    return &m_groups[std::size_t(group)].rows[std::size_t(index.row())];
}

QVariant TeamListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    if (index.internalId() == 0) {
        // A header shows its team row's headerText, or the team name when that is empty. front()
        // relies on every group keeping its team row: addTeam creates it, and removeManager starts
        // at row 1.
        const TeamMemberModel &team = m_groups[std::size_t(index.row())].rows.front();
        switch (role) {
        case Qt::DisplayRole:
            return team.headerText.isEmpty() ? team.name : team.headerText;
        case IsHeaderRole:
            return true;
        case IdRole:
            return QString::fromStdString(team.teamId);
        default:
            return {};
        }
    }
    const TeamMemberModel *m = member(index);
    if (!m)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        // A team row shows the class type name when it has one; a manager row always shows its
        // name.
        return m->isTeamRow && !m->headerText.isEmpty() ? m->headerText : m->name;
    case Qt::ToolTipRole:
        return m->name;
    case UnreadRole:
        return m->unreadCount;
    case TypeTextRole:
        if (m->isTeamRow)
            return m->subText;
        // Example: typeText "T" and headerText "H" give "T [H]"; with an empty headerText the
        // result is just "T".
        return m->headerText.isEmpty() ? m->typeText : m->typeText + QStringLiteral(" [") + m->headerText + ']';
    case AvatarRole:
        return m->avatar;
    case IsTeamRowRole:
        return m->isTeamRow;
    case IsHeaderRole:
        return false;
    case IdRole:
        return QString::fromStdString(m->id);
    default:
        return {};
    }
}

int TeamListModel::groupRow(const std::string &teamId) const
{
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].rows.front().teamId == teamId)
            return int(i);
    }
    return -1;
}

int TeamListModel::groupRowOfKey(quintptr key) const
{
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        if (m_groups[i].key == key)
            return int(i);
    }
    return -1;
}

void TeamListModel::addTeam(const TeamMemberModel &teamRow)
{
    // For a team already listed, the header and child row 0 both display the replaced team row, so
    // both get dataChanged.
    if (const int row = groupRow(teamRow.teamId); row >= 0) {
        m_groups[std::size_t(row)].rows.front() = teamRow;
        const QModelIndex header = index(row, 0);
        emit dataChanged(header, header);
        emit dataChanged(index(0, 0, header), index(0, 0, header));
        return;
    }
    // The key comes from a counter that only grows, so a removed group's key is never handed out
    // again.
    beginInsertRows({}, 0, 0);
    m_groups.insert(m_groups.begin(), Group {m_nextKey++, {teamRow}});
    endInsertRows();
}

bool TeamListModel::addManager(const TeamMemberModel &manager)
{
    const int group = groupRow(manager.teamId);
    if (group < 0)
        return false;
    std::vector<TeamMemberModel> &rows = m_groups[std::size_t(group)].rows;
    const QModelIndex parent = index(group, 0);
    // The search starts at 1 to skip the team row and looks only inside this team's group; the
    // same account in another team is a separate row.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].id == manager.id) {
            rows[i] = manager;
            emit dataChanged(index(int(i), 0, parent), index(int(i), 0, parent));
            return true;
        }
    }
    // Inserting at row 1 puts the newest manager directly under the team row.
    beginInsertRows(parent, 1, 1);
    rows.insert(rows.begin() + 1, manager);
    endInsertRows();
    return true;
}

void TeamListModel::removeTeam(const std::string &teamId)
{
    const int group = groupRow(teamId);
    if (group < 0)
        return;
    beginRemoveRows({}, group, group);
    m_groups.erase(m_groups.begin() + group);
    endRemoveRows();
}

void TeamListModel::removeManager(const std::string &account, const std::string &teamId)
{
    const int group = groupRow(teamId);
    if (group < 0)
        return;
    std::vector<TeamMemberModel> &rows = m_groups[std::size_t(group)].rows;
    // Starting at 1 means the team row is never removed here. An account not listed under this
    // team changes nothing.
    for (std::size_t i = 1; i < rows.size(); ++i) {
        if (rows[i].id == account) {
            beginRemoveRows(index(group, 0), int(i), int(i));
            rows.erase(rows.begin() + std::ptrdiff_t(i));
            endRemoveRows();
            return;
        }
    }
}

bool TeamListModel::hasTeam(const std::string &teamId) const { return groupRow(teamId) >= 0; }

std::vector<std::string> TeamListModel::teamIds() const
{
    std::vector<std::string> out;
    for (const Group &g : m_groups)
        out.push_back(g.rows.front().teamId);
    return out;
}

// Team rows match by team id and manager rows by account. An account managing several teams gives
// one index per group, in group order.
std::vector<QModelIndex> TeamListModel::indexesOf(const std::string &id) const
{
    std::vector<QModelIndex> out;
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        const QModelIndex parent = index(int(g), 0);
        for (std::size_t i = 0; i < m_groups[g].rows.size(); ++i) {
            if (m_groups[g].rows[i].id == id)
                out.push_back(index(int(i), 0, parent));
        }
    }
    return out;
}

template<typename Change> void TeamListModel::changeRows(const std::string &id, Change change)
{
    for (const QModelIndex &i : indexesOf(id)) {
        // member() returns a const pointer. The row itself lives in m_groups, which this non-const
        // method is allowed to change.
        change(const_cast<TeamMemberModel &>(*member(i)));
        emit dataChanged(i, i);
    }
}

void TeamListModel::setUnread(const std::string &id, int count)
{
    changeRows(id, [count](TeamMemberModel &m) { m.unreadCount = count; });
}

void TeamListModel::addUnread(const std::string &id, int count)
{
    changeRows(id, [count](TeamMemberModel &m) { m.unreadCount += count; });
}

int TeamListModel::unreadOf(const std::string &id) const
{
    const auto rows = indexesOf(id);
    // Reads the row that comes first in group order; the other rows of the id hold the same count
    // only if they were set through setUnread or addUnread.
    return rows.empty() ? 0 : member(rows.front())->unreadCount;
}

// Rows whose id is missing from the map are reset to 0. dataChanged is emitted only for rows whose
// count actually changes.
void TeamListModel::setUnreadCounts(const std::map<std::string, int> &counts)
{
    for (std::size_t g = 0; g < m_groups.size(); ++g) {
        const QModelIndex parent = index(int(g), 0);
        for (std::size_t i = 0; i < m_groups[g].rows.size(); ++i) {
            TeamMemberModel &m = m_groups[g].rows[i];
            const auto found = counts.find(m.id);
            const int count = found == counts.end() ? 0 : found->second;
            if (m.unreadCount != count) {
                m.unreadCount = count;
                emit dataChanged(index(int(i), 0, parent), index(int(i), 0, parent));
            }
        }
    }
}

void TeamListModel::setCard(const std::string &account, const QString &name, const QString &typeText,
                            const std::string &qq)
{
    // Team rows are skipped. An empty name or type keeps the old value, but qq is always
    // overwritten, even with an empty string.
    changeRows(account, [&](TeamMemberModel &m) {
        if (m.isTeamRow)
            return;
        if (!name.isEmpty())
            m.name = name;
        if (!typeText.isEmpty())
            m.typeText = typeText;
        m.qq = qq;
    });
}

void TeamListModel::setAvatar(const std::string &account, const QString &file)
{
    // Only manager rows take the picture; team rows keep theirs.
    changeRows(account, [&](TeamMemberModel &m) {
        if (!m.isTeamRow)
            m.avatar = file;
    });
}

void TeamListModel::setTeamNames(const std::string &teamId, const QString &name, const QString &header)
{
    const int group = groupRow(teamId);
    if (group < 0)
        return;
    // The name goes only to the team row, but the header goes to every row in the group, because
    // managers show it in TypeTextRole. rowCount(parent) is at least 1, so the range below is
    // never empty.
    for (TeamMemberModel &m : m_groups[std::size_t(group)].rows) {
        if (m.isTeamRow && !name.isEmpty())
            m.name = name;
        if (!header.isEmpty())
            m.headerText = header;
    }
    const QModelIndex parent = index(group, 0);
    emit dataChanged(parent, parent);
    emit dataChanged(index(0, 0, parent), index(rowCount(parent) - 1, 0, parent));
}

} // namespace kelo::chat
