/*
 * Fetches a month in two steps on each load: the marks query, then one day-course query for the
 * course references those marks name. A generation counter, bumped by every load and showReplies,
 * tags both callbacks so that a reply of an earlier call is dropped. showMarks and showDays parse
 * the bodies and emit marksArrived and coursesArrived, and both emit noAnswer when a failed body
 * is no readable service answer.
 */
#include "learning/calendar/MonthCourseLoader.h"

#include "learning/ReplyOnUiThread.h"
#include "platform/base/Log.h"
#include "service/CUserManager.h"
#include "service/ServiceReply.h"
#include "service/ServiceRequest.h"

namespace kelo {

void MonthCourseLoader::load(learning::CalendarMonth month)
{
    m_month = month;
    // The previous month's courses go at once, so courses() is empty while this month loads.
    m_courses.clear();
    const quint64 generation = ++m_generation;
    // The user id is captured by value, so the second query asks for the same user as the first.
    const std::string userId = CUserManager::instance().user().userId;
    service::send(service::clientApiCall(learning::monthCoursesPath(userId, month),
                                         bodyOnUiThread(this, [this, generation, userId](const std::string &body) {
        if (generation != m_generation)
            return;
        const std::optional<std::vector<learning::DayCourseRef>> all = showMarks(body);
        // No second query when the marks failed or name no course: coursesArrived then carries no
        // courses, received only if the marks were readable.
        if (!all || all->empty()) {
            emit coursesArrived(m_courses, all.has_value());
            return;
        }
        service::send(service::clientApiCall(learning::dayCoursesPath(userId, *all),
                                             bodyOnUiThread(this, [this, generation](const std::string &days) {
            if (generation == m_generation)
                showDays(days);
        })));
    })));
}

void MonthCourseLoader::showReplies(learning::CalendarMonth month, const std::string &marks, const std::string &days)
{
    m_month = month;
    // Bumping the generation drops any reply still pending from an earlier load.
    ++m_generation;
    showMarks(marks);
    showDays(days);
}

std::optional<std::vector<learning::DayCourseRef>> MonthCourseLoader::showMarks(const std::string &body)
{
    const std::optional<learning::MonthMarks> marks = learning::readMonthReply(body);
    if (!marks)
        KLOG_WARN << "the courses of " << m_month.year << "-" << m_month.month << " did not arrive";
    emit marksArrived(marks);
    if (!marks && noServiceAnswer(body)) // marks come only from a readable answer
        emit noAnswer();
    if (!marks)
        return std::nullopt;
    std::vector<learning::DayCourseRef> all;
    // Each day's references are joined into one list for the single details query.
    for (const auto &[day, courses] : *marks)
        all.insert(all.end(), courses.begin(), courses.end());
    return all;
}

void MonthCourseLoader::showDays(const std::string &body)
{
    std::optional<std::vector<learning::DayCourse>> courses = learning::readDayReply(body);
    const bool received = courses.has_value();
    // A failed details reply leaves no courses rather than the previous ones.
    m_courses = received ? std::move(*courses) : std::vector<learning::DayCourse>();
    emit coursesArrived(m_courses, received);
    if (!received && noServiceAnswer(body))
        emit noAnswer();
}

} // namespace kelo
