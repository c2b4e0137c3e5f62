#pragma once

#include "learning/calendar/CDataCourseWnd.h"
#include "learning/model/CalendarModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace kelo {

class CalendarGrid;
class CCourseListUI;
class MonthCourseLoader;

// The schedule calendar, the class window's first tab: a month with dots on the days with courses, the month
// navigation, "导出日历" and the day pop-up (CDataCourseWnd). The marks of a month come from
// "course/mouthCourseList"; the course details of the whole month (hover titles, export, reminders) from one
// "course/dayCourseList" query. Only the latest month's replies are applied.
class CMyDateUI : public QWidget
{
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit CMyDateUI(QWidget *parent = nullptr);

    // The class view's course list does what the pop-up's buttons ask for.
    void setCourseActions(CCourseListUI *actions);
    // Tests and the demo fix the moment the calendar calls today (read when a month is built).
    void setClock(Clock clock) { m_clock = std::move(clock); }

    // Builds the month of today and asks for its marks.
    void InitCurrDate();
    void showMonth(learning::CalendarMonth month);
    void stepMonth(int months) { showMonth(m_month.stepped(months)); }
    // Shows a month from its two reply bodies, sending nothing (the demo pictures).
    void showReplies(learning::CalendarMonth month, const std::string &marks, const std::string &days);
    // Opens the pop-up of a day with courses beside a screen point.
    CDataCourseWnd *openDay(const QDate &day, const QPoint &globalPos);
    // The same beside the day's tile.
    CDataCourseWnd *openDay(const QDate &day);
    // Writes the shown month's courses as an iCalendar file; false when the file cannot be written.
    bool exportCalendar(const QString &path) const;

    learning::CalendarMonth month() const { return m_month; }
    CalendarGrid *grid() const { return m_grid; }
    CDataCourseWnd *dayWindow() const { return m_day; }
    const std::vector<learning::DayCourse> &monthCourses() const;
    // Shows the month of a day (fetched again) and, once its marks are in, the day's pop-up beside its tile.
    void showDay(const QDate &day);

signals:
    // The marks of the shown month were applied (also when the month has none).
    void marksShown();
    // The course details of the shown month arrived.
    void monthCoursesKnown();

private:
    void showMarks(const std::optional<learning::MonthMarks> &marks);
    void showDetails(const std::vector<learning::DayCourse> &courses);
    void chooseExportFile();

    CalendarGrid *m_grid = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_failed = nullptr; // the month's courses did not arrive
    QPushButton *m_left = nullptr;
    QPushButton *m_right = nullptr;
    QPushButton *m_export = nullptr;
    QPointer<CCourseListUI> m_actions;
    QPointer<CDataCourseWnd> m_day;
    Clock m_clock = [] { return QDateTime::currentDateTime(); };
    MonthCourseLoader *m_loader = nullptr;
    learning::CalendarMonth m_month;
    QDate m_dayToOpen; // showDay's day, opened when its month's marks arrive
};

} // namespace kelo
