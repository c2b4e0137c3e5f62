/*
 * Writes a list of day courses as iCalendar text. iCalendar writes the calendar header, formats
 * the export moment once as the DTSTAMP value and calls event for each entry that holds a course.
 * event reads the course's local date and clock times, converts them to UTC and builds each
 * content line by escaping text first and folding second, so folding sees the final bytes.
 * pageWithoutTicket strips ticket query items and user info from the classroom address before it
 * becomes the URL property.
 */
#include "learning/model/CalendarExport.h"

#include <QUrl>
#include <QUrlQuery>

namespace kelo::learning {

namespace {

std::string utc(const QDateTime &time)
{
    // The 'T' and 'Z' are quoted so Qt writes them as literals; for example 2019-01-05 20:00 local
    // time at UTC+8 becomes 20190105T120000Z.
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toStdString();
}

QDateTime localTime(const QString &date, const QString &clock)
{
    // If either the date or the clock does not read, the resulting QDateTime is invalid, which
    // event checks before writing anything.
    return QDateTime(QDate::fromString(date, QStringLiteral("yyyy-MM-dd")),
                     QTime::fromString(clock, QStringLiteral("HH:mm")));
}

void event(std::string &out, const DayCourse &day, const std::string &stamp)
{
    const CourseModel &c = *day.course;
    const QDateTime start = localTime(c.courseDate, c.courseStartTime);
    QDateTime end = localTime(c.courseDate, c.courseEndTime);
    if (!start.isValid() || !end.isValid())
        return;
    // A course from 23:00 to 01:00 on one date reads its end before its start, so the end moves to
    // the next day; equal times also get a day added.
    if (end <= start)
        end = end.addDays(1); // a course that runs past midnight
    out += "BEGIN:VEVENT\r\n";
    out += foldLine("UID:" + courseUid(c));
    out += "DTSTAMP:" + stamp + "\r\n";
    out += "DTSTART:" + utc(start) + "\r\n";
    out += "DTEND:" + utc(end) + "\r\n";
    // Only the summary is escaped: the UID holds digits and fixed text alone.
    out += foldLine("SUMMARY:" + escapeText(c.courseName + QStringLiteral(" - ") + day.className()));
    const QString page = pageWithoutTicket(c.liveUrl);
    // No URL line is written when the address is empty, does not parse, or is not http or https.
    if (!page.isEmpty())
        out += foldLine("URL:" + page.toStdString());
    out += "END:VEVENT\r\n";
}

} // namespace

std::string courseUid(const CourseModel &course)
{
    return "kelo-course-" + std::to_string(course.classId) + "-" + std::to_string(course.courseId) + "@qinghe";
}

QString pageWithoutTicket(const QString &address)
{
    QUrl url(address, QUrl::StrictMode);
    // StrictMode makes malformed addresses invalid, so they give an empty result instead of a
    // repaired URL.
    if (address.isEmpty() || !url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return {};
    QUrlQuery query(url);
    // queryItems returns a copy, so removing items from the query while looping over that copy is
    // sound; any name containing "ticket" in any letter case, such as "userTicket", is removed
    // along with all of its repeats.
    for (const auto &[name, value] : query.queryItems())
        if (name.contains(QLatin1String("ticket"), Qt::CaseInsensitive))
            query.removeAllQueryItems(name);
    url.setQuery(query);
    // Clearing the user info also drops any user name and password held in the address.
    url.setUserInfo({});
    return url.toString(QUrl::FullyEncoded);
}

std::string escapeText(const QString &text)
{
    std::string out;
    // Works on the UTF-8 bytes; every byte of a multibyte character is 0x80 or above, so it falls
    // through to the default unchanged. Dropping CR turns a CRLF into a single "\n".
    for (const char ch : text.toStdString()) {
        switch (ch) {
        case '\\':
        case ';':
        case ',':
            out += '\\';
            out += ch;
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            break;
        default:
            out += ch;
        }
    }
    return out;
}

std::string foldLine(const std::string &line)
{
    std::string out;
    size_t width = 0;
    for (size_t i = 0; i < line.size();) {
        size_t length = 1; // the octets of the UTF-8 character starting at i
        // UTF-8 continuation bytes have 10 as their top bits; gathering them with the lead byte
        // keeps a fold from splitting a character.
        while (i + length < line.size() && (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80)
            ++length;
        // The first line holds up to 75 octets; each continuation line starts with a space counted
        // as width 1, so it holds 74 more octets of content.
        if (width + length > 75) {
            out += "\r\n ";
            width = 1;
        }
        out.append(line, i, length);
        width += length;
        i += length;
    }
    return out + "\r\n";
}

std::string iCalendar(const std::vector<DayCourse> &courses, const QDateTime &stamp)
{
    std::string out = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//qinghe//kelo//ZH\r\nCALSCALE:GREGORIAN\r\n"
                      "METHOD:PUBLISH\r\n";
    const std::string at = utc(stamp);
    for (const DayCourse &day : courses)
        if (day.course)
            event(out, day, at);
    return out + "END:VCALENDAR\r\n";
}

} // namespace kelo::learning
