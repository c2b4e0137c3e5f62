/*
 * Keeps the listed team ids in the order given and one record per listed team; setTeamList diffs a
 * new list against the old one and drops the records of removed teams, and setRecord accepts only
 * records of listed teams.
 */
#include "platform/im/TeamDirectory.h"

#include <algorithm>

namespace kelo::im {

TeamDirectory::ListChange TeamDirectory::setTeamList(const std::vector<std::string> &ids)
{
    ListChange change;
    for (const std::string &id : ids) {
        if (!isListed(id))
            change.added.push_back(id);
    }
    for (const std::string &id : m_ids) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            change.removed.push_back(id);
            m_records.erase(id);
        }
    }
    m_ids = ids;
    m_hasList = true;
    return change;
}

bool TeamDirectory::setRecord(const std::string &teamId, const std::string &payload)
{
    if (!isListed(teamId))
        return false;
    // An empty payload is handled like one that does not decode: the record goes away, yet the
    // call still reports the team as listed.
    auto record = payload.empty() ? std::nullopt : codec::decodeTeamRecord(payload);
    // A record naming another team is dropped: a payload for team B on team A's topic erases A's
    // record.
    if (!record || record->info.id != teamId) {
        m_records.erase(teamId);
        return true;
    }
    m_records[teamId] = *record;
    return true;
}

bool TeamDirectory::isComplete() const
{
    // A list that has arrived empty is complete at once; before any list, the directory is never
    // complete.
    return m_hasList && std::all_of(m_ids.begin(), m_ids.end(), [this](const std::string &id) { return hasRecord(id); });
}

bool TeamDirectory::isListed(const std::string &teamId) const
{
    return std::find(m_ids.begin(), m_ids.end(), teamId) != m_ids.end();
}

std::vector<TeamInfo> TeamDirectory::teams() const
{
    std::vector<TeamInfo> out;
    for (const std::string &id : m_ids) {
        if (auto found = m_records.find(id); found != m_records.end())
            out.push_back(found->second.info);
    }
    return out;
}

std::optional<codec::TeamRecord> TeamDirectory::record(const std::string &teamId) const
{
    auto found = m_records.find(teamId);
    return found == m_records.end() ? std::nullopt : std::optional(found->second);
}

void TeamDirectory::reset()
{
    m_hasList = false;
    m_ids.clear();
    m_records.clear();
}

} // namespace kelo::im
