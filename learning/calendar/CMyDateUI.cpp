/*
 * Runs the schedule calendar tab: month arrows, a title and an export button above a CalendarGrid
 * and two notice labels. showMonth resets the view and asks the MonthCourseLoader for the month.
 * Its marks reach showMarks, which re-enables navigation, paints the dots and opens any day queued
 * by showDay. Its course details reach showDetails, which fills the tooltips and enables export. A
 * grid click goes to openDay, which replaces any open pop-up with a new CDataCourseWnd and keeps
 * the day busy until that pop-up is destroyed.
 */
#include "learning/calendar/CMyDateUI.h"

#include "controls/CMessageBoxWnd.h"
#include "learning/course/CCourseListUI.h"
#include "learning/calendar/CDataCourseWnd.h"
#include "learning/calendar/CalendarGrid.h"
#include "learning/calendar/MonthCourseLoader.h"
#include "learning/model/CalendarExport.h"
#include "platform/base/Log.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <utility>

namespace kelo {

namespace {

// Makes a header button with an object name for the skin, a tooltip and a hand cursor.
QPushButton *button(const QString &name, const QString &text, const QString &tip, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

CMyDateUI::CMyDateUI(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Class_DateUI"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    auto *header = new QHBoxLayout;
    m_left = button(QStringLiteral("btn_left"), QStringLiteral("‹"), tr("上个月"), this);
    m_right = button(QStringLiteral("btn_right"), QStringLiteral("›"), tr("下个月"), this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lab_class_name"));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setMinimumWidth(120);
    m_export = button(QStringLiteral("btn_export"), tr("导出日历"), tr("把本月的课程导出为日历文件"), this);
    m_export->setProperty("skin", QStringLiteral("secondary"));
    header->addStretch();
    header->addWidget(m_left);
    header->addWidget(m_title);
    header->addWidget(m_right);
    header->addStretch();
    header->addWidget(m_export);
    layout->addLayout(header);
    m_grid = new CalendarGrid(this);
    layout->addWidget(m_grid, 0, Qt::AlignHCenter);
    m_empty = new QLabel(tr("本月没有课程"), this);
    m_empty->setObjectName(QStringLiteral("lab_empty_month"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    layout->addWidget(m_empty);
    m_failed = new QLabel(tr("网络不给力，本月的课程没有取到，请稍后重试"), this);
    m_failed->setObjectName(QStringLiteral("lab_failed_month"));
    m_failed->setAlignment(Qt::AlignCenter);
    m_failed->hide();
    layout->addWidget(m_failed);
    layout->addStretch();

    connect(m_left, &QPushButton::clicked, this, [this] { stepMonth(-1); });
    connect(m_right, &QPushButton::clicked, this, [this] { stepMonth(1); });
    connect(m_export, &QPushButton::clicked, this, &CMyDateUI::chooseExportFile);
    // qOverload picks the two-argument openDay, the one matching dayClicked's parameters.
    connect(m_grid, &CalendarGrid::dayClicked, this, qOverload<const QDate &, const QPoint &>(&CMyDateUI::openDay));
    m_loader = new MonthCourseLoader(this);
    connect(m_loader, &MonthCourseLoader::marksArrived, this, &CMyDateUI::showMarks);
    connect(m_loader, &MonthCourseLoader::coursesArrived, this, &CMyDateUI::showDetails);
    // The failure label shows only when the loader finds no readable answer; the next showMonth
    // hides it again.
    connect(m_loader, &MonthCourseLoader::noAnswer, m_failed, &QWidget::show);
}

void CMyDateUI::setCourseActions(CCourseListUI *actions)
{
    m_actions = actions;
}

void CMyDateUI::InitCurrDate()
{
    // m_clock is read here, so a clock given to setClock decides which month opens first.
    showMonth(learning::CalendarMonth::of(learning::calendarToday(m_clock())));
}

void CMyDateUI::showMonth(learning::CalendarMonth month)
{
    m_month = month;
    // The month is zero-padded to two digits, so month 3 shows as 03.
    m_title->setText(tr("%1年%2月").arg(month.year).arg(month.month, 2, 10, QLatin1Char('0')));
    m_grid->setMonth(learning::monthGrid(month), learning::calendarToday(m_clock()));
    // Export and both arrows stay disabled until the new month's replies come: showMarks
    // re-enables the arrows, showDetails the export.
    m_export->setEnabled(false);
    m_empty->hide();
    m_failed->hide();
    m_left->setEnabled(false);
    m_right->setEnabled(false);
    // The load drops any reply still pending for the month shown before.
    m_loader->load(month);
}

void CMyDateUI::showReplies(learning::CalendarMonth month, const std::string &marks, const std::string &days)
{
    showMonth(month);
    // showMonth has already started a normal load; the loader's showReplies bumps its generation,
    // so that load's replies are dropped and the given bodies shown instead.
    m_loader->showReplies(month, marks, days);
}

void CMyDateUI::showMarks(const std::optional<learning::MonthMarks> &marks)
{
    // The arrows come back even when the marks failed, so the user can still move to another
    // month.
    m_left->setEnabled(true);
    m_right->setEnabled(true);
    // On failure a day queued by showDay stays queued.
    if (!marks)
        return;
    m_empty->setVisible(marks->empty());
    m_grid->setMarks(*marks);
    emit marksShown();
    // std::exchange clears the queued day as it takes it, so it opens at most once.
    const QDate day = std::exchange(m_dayToOpen, QDate());
    if (day.isValid())
        openDay(day);
}

void CMyDateUI::showDetails(const std::vector<learning::DayCourse> &courses)
{
    // Titles are grouped by course date, one line per course with its start time then its name;
    // entries without a course are skipped.
    std::map<QDate, QStringList> titles;
    for (const learning::DayCourse &day : courses) {
        if (day.course)
            titles[QDate::fromString(day.course->courseDate, QStringLiteral("yyyy-MM-dd"))].append(
                day.course->courseStartTime + u' ' + day.course->courseName);
    }
    m_grid->setTitles(std::move(titles));
    // Export needs at least one course detail.
    m_export->setEnabled(!courses.empty());
    emit monthCoursesKnown();
}

const std::vector<learning::DayCourse> &CMyDateUI::monthCourses() const
{
    return m_loader->courses();
}

void CMyDateUI::showDay(const QDate &day)
{
    // the month is fetched again even when shown: its marks may predate the course, or their fetch failed
    m_dayToOpen = day;
    showMonth(learning::CalendarMonth::of(day));
}

CDataCourseWnd *CMyDateUI::openDay(const QDate &day, const QPoint &globalPos)
{
    // Only a marked day opens, and its course references become the pop-up's query.
    const auto marks = m_grid->marks().find(day);
    if (marks == m_grid->marks().end())
        return nullptr;
    // One pop-up at a time: closing the old one deletes it.
    if (m_day)
        m_day->close();
    m_day = new CDataCourseWnd(m_actions, window());
    m_grid->setBusyDay(day);
    // The grid is the context object, so the connection ends if the grid is destroyed first.
    connect(m_day, &QObject::destroyed, m_grid, [grid = m_grid, day] {
        if (grid->busyDay() == day) // not the day of a pop-up opened after this one
            grid->setBusyDay({});
    });
    m_day->loadCourse(day, marks->second);
    m_day->open(globalPos);
    return m_day;
}

CDataCourseWnd *CMyDateUI::openDay(const QDate &day)
{
    const int tile = m_grid->tileOf(day);
    // A day outside the shown grid gives nullptr; otherwise the pop-up opens at the tile's centre
    // in screen coordinates.
    return tile < 0 ? nullptr : openDay(day, m_grid->mapToGlobal(m_grid->tileRect(tile).center()));
}

bool CMyDateUI::exportCalendar(const QString &path) const
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Uses the loader's courses of the shown month, stamped with the current UTC time.
    const std::string text = learning::iCalendar(monthCourses(), QDateTime::currentDateTimeUtc());
    file.write(text.data(), qint64(text.size()));
    return file.commit();
}

void CMyDateUI::chooseExportFile()
{
    // The default name is in the Documents folder and ends in year * 100 + month, a six-digit
    // number whose last two digits are the month.
    const QString name = QStringLiteral("%1/%2-%3.ics")
                             .arg(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), tr("课程表"))
                             .arg(m_month.year * 100 + m_month.month);
    const QString path = QFileDialog::getSaveFileName(this, tr("导出日历"), name, tr("日历文件 (*.ics)"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    if (!exportCalendar(path))
        CMessageBoxWnd::ShowMessageBox(false, tr("日历文件无法写入"), tr("确定"), window(), 0);
}

} // namespace kelo
