/*
 * Turns the service's class-notice replies into rows and builds the request paths for them.
 * readNoteOverview maps the overview reply to a panel and its rows, and readNotices maps one page
 * of a class's notices to card entries. The entry methods derive what a row or card shows from the
 * fields those readers fill.
 */
#include "learning/notice/NoticeModel.h"

#include "platform/base/Json.h"
#include "service/ServiceReply.h"

#include <QCoreApplication>

#include <algorithm>

namespace kelo::learning {

QString NoteOverviewEntry::classLabel() const
{
    if (noteClassId == kSystemNotices)
        return QCoreApplication::translate("CMyNotesUI", "系统消息");
    return QString::fromStdString(noteClassTypeName) + QLatin1Char(' ') + QString::fromStdString(noteClassNo);
}

QString NoteOverviewEntry::badgeText() const
{
    // Counts are clamped: 0 or less gives an empty badge, 7 gives "7", 150 gives "99".
    return noteUnreadCount > 0 ? QString::number(std::min(noteUnreadCount, 99)) : QString();
}

QString NoteOverviewEntry::iconName() const
{
    return noteClassId == kSystemNotices ? QStringLiteral("Class_NoteUI_Sys_Note.png")
                                         : QStringLiteral("Class_NoteUI_Class_Note.png");
}

QString NoticeEntry::iconName() const
{
    // Unlike the overview row, a card treats any positive class id as a class and every other id,
    // 0 and kSystemNotices alike, as system.
    return classId > 0 ? QStringLiteral("Class_NoteUI_Class_Note.png")
                       : QStringLiteral("Class_NoteUI_Sys_Note.png");
}

std::optional<NoteOverview> readNoteOverview(std::string_view body)
{
    const ClientApiReply reply = readClientApiReply(body);
    // An unanswered reply and code 204 both give the no-network panel with no rows.
    if (!reply.answered || reply.code == 204)
        return NoteOverview {NotesPanel::NoInternet, {}};
    if (reply.code != 200)
        return std::nullopt;
    NoteOverview overview {NotesPanel::NoClass, {}};
    for (const Json::Value &e : json::arrayOf(reply.result, "classNoteList")) {
        overview.rows.push_back({json::intOf(e, "noteClassId"), json::textOf(e, "noteClassNo"),
                                 json::textOf(e, "noteClassTypeName"), json::textOf(e, "noteFirstContent"),
                                 json::textOf(e, "noteFirstTime"), json::intOf(e, "noteUnreadCount")});
    }
    // An answered 200 reply without rows gives the no-class panel; one row is enough for the notes
    // panel.
    if (!overview.rows.empty())
        overview.panel = NotesPanel::Notes;
    return overview;
}

std::optional<std::vector<NoticeEntry>> readNotices(std::string_view body, int classId)
{
    if (body.empty())
        return std::nullopt;
    const ClientApiReply reply = readClientApiReply(body);
    // Here an unanswered reply, a 204 and any other failure all give the same nothing.
    if (reply.code != 200 || !reply.result.isObject())
        return std::nullopt;
    std::vector<NoticeEntry> notices;
    for (const Json::Value &e : json::arrayOf(reply.result, "noteContentList")) {
        // classId comes from the caller, not the reply, so every entry of a page carries the id it
        // was requested with.
        notices.push_back({classId, json::textOf(e, "noteClassName"), json::textOf(e, "noteTitle"),
                           json::textOf(e, "noteContent"), json::textOf(e, "noteTime")});
    }
    if (notices.empty())
        return std::nullopt;
    return notices;
}

std::string noteListPath(const std::string &userId)
{
    return "note/noteList?userId=" + userId;
}

std::string classNoteListPath(const std::string &userId, int classId, int page)
{
    // Example: user "u1", class 12, page 2 gives
    // "note/classNoteList?userId=u1&classId=12&pageNo=2&pageSize=5".
    return "note/classNoteList?userId=" + userId + "&classId=" + std::to_string(classId)
        + "&pageNo=" + std::to_string(page) + "&pageSize=" + std::to_string(kNoticePageSize);
}

} // namespace kelo::learning
