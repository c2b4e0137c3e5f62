#pragma once

#include "platform/im/MessageCodec.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kelo::im {

// The signed-in user's teams as the broker hands them out: the retained team list and each team's retained
// record. Knows when the first full picture is there (the list and every listed team's record).
class TeamDirectory
{
public:
    struct ListChange
    {
        std::vector<std::string> added;
        std::vector<std::string> removed;
    };

    ListChange setTeamList(const std::vector<std::string> &ids);
    // False when the team is not in the list (a late record of a team we left). An empty payload removes it.
    bool setRecord(const std::string &teamId, const std::string &payload);

    bool hasList() const { return m_hasList; }
    bool isComplete() const; // the list is there and every listed team has its record
    const std::vector<std::string> &ids() const { return m_ids; }
    bool isListed(const std::string &teamId) const;
    bool hasRecord(const std::string &teamId) const { return m_records.count(teamId) > 0; }
    std::vector<TeamInfo> teams() const; // listed teams that have a record, in list order
    std::optional<codec::TeamRecord> record(const std::string &teamId) const;
    void reset();

private:
    bool m_hasList = false;
    std::vector<std::string> m_ids;
    std::map<std::string, codec::TeamRecord> m_records;
};

} // namespace kelo::im
