#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The class notices without widgets: the overview reply, the notice pages and what their rows show.
namespace kelo::learning {

inline constexpr int kSystemNotices = -1; // the class id of the system messages
inline constexpr std::size_t kNoticePageSize = 5;

struct NoteOverviewEntry
{
    int noteClassId = 0;
    std::string noteClassNo;
    std::string noteClassTypeName;
    std::string noteFirstContent;
    std::string noteFirstTime;
    int noteUnreadCount = 0;

    // "系统消息" for the system row, otherwise type name + " " + class number.
    QString classLabel() const;
    // The unread badge: empty (hidden) for 0 or less, at most "99".
    QString badgeText() const;
    QString iconName() const; // the skin picture
};

enum class NotesPanel { Notes, NoClass, NoInternet };

// What the overview reply ("note/noteList") does: nothing (a code other than 200 and 204), or one of the
// panels with the rows of the overview (the no-network panel for 204, an empty body from a failed request or
// a body that is not JSON).
struct NoteOverview
{
    NotesPanel panel = NotesPanel::Notes;
    std::vector<NoteOverviewEntry> rows;
};
std::optional<NoteOverview> readNoteOverview(std::string_view body);

struct NoticeEntry
{
    int classId = 0;
    std::string noteClassName;
    std::string noteTitle;
    std::string noteContent; // HTML
    std::string noteTime;

    QString iconName() const;
};
// The notices of one page ("note/classNoteList"); nothing for an empty body, a failed reply or an empty or
// missing "noteContentList".
std::optional<std::vector<NoticeEntry>> readNotices(std::string_view body, int classId);

std::string noteListPath(const std::string &userId);
std::string classNoteListPath(const std::string &userId, int classId, int page);

} // namespace kelo::learning
