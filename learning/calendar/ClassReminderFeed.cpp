/*
 * Keeps the reminder scheduler supplied: two MonthCourseLoaders fetch this month (slot 0) and the
 * next (slot 1), and each received list replaces that slot's courses in the ClassReminders.
 * Changes to the switch or lead-time settings are pushed into the scheduler, and a timer calls
 * refresh on each interval. The scheduler's remind signal is forwarded as it is.
 */
#include "learning/calendar/ClassReminderFeed.h"

#include "download/InstallSettings.h"
#include "learning/calendar/MonthCourseLoader.h"
#include "platform/base/Log.h"

namespace kelo {

ClassReminderFeed::ClassReminderFeed(QObject *parent)
    : QObject(parent)
{
    for (int i = 0; i < 2; ++i) {
        m_months[i] = new MonthCourseLoader(this);
        connect(m_months[i], &MonthCourseLoader::coursesArrived, this,
                [this, i](const std::vector<learning::DayCourse> &courses, bool received) {
                    // A month whose marks are readable but empty arrives as received with no
                    // courses, and so clears its slot.
                    if (received)
                        m_reminders.setCourses(i, learning::reminderCourses(courses));
                    else
                        KLOG_WARN << "class reminders: month " << i << " kept as it was, its courses did not arrive";
                });
    }
    connect(&m_reminders, &learning::ClassReminders::remind, this, &ClassReminderFeed::remind);
    connect(&InstallSettings::instance(), &InstallSettings::changed, this, [this](InstallSettings::Key key) {
        if (key == InstallSettings::Key::ClassReminders || key == InstallSettings::Key::ReminderLead)
            applySettings();
    });
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &ClassReminderFeed::refresh);
    // The timer first fires after a full interval; the constructor itself sends no fetch.
    m_refresh.start();
    applySettings();
}

void ClassReminderFeed::applySettings()
{
    const InstallSettings &settings = InstallSettings::instance();
    m_reminders.setLeadMinutes(settings.reminderLeadMinutes());
    m_reminders.setEnabled(settings.classReminders());
}

void ClassReminderFeed::setClock(const learning::ClassReminders::Clock &clock)
{
    // The feed keeps the clock to pick the months, and the scheduler gets the same one for its
    // timing.
    m_clock = clock;
    m_reminders.setClock(clock);
}

void ClassReminderFeed::refresh()
{
    const auto thisMonth = learning::CalendarMonth::of(learning::calendarToday(m_clock()));
    m_months[0]->load(thisMonth);
    m_months[1]->load(thisMonth.stepped(1));
}

QString ClassReminderFeed::reminderText(const learning::ReminderCourse &course, const QDateTime &now)
{
    // Rounds the seconds up to whole minutes: 61 s gives 2, 60 s gives 1, and a start now or past
    // gives 0 or less, shown as already started.
    const qint64 minutes = (now.secsTo(course.start) + 59) / 60;
    const QString when = minutes > 0 ? tr("%n 分钟后开始", nullptr, int(minutes)) : tr("已经开始");
    return tr("%1\n%2 %3 (%4)").arg(course.courseName, course.start.toString(QStringLiteral("HH:mm")), when,
                                    course.className);
}

} // namespace kelo
