/*
 * Builds and runs the day pop-up. The constructor lays out a date header, a no-data label and a
 * list view over a course model, whose row delegate reports button clicks to press. loadCourse
 * sets the title and sends one day-course query, and its body comes back on the UI thread into
 * showReply, which fills the model and sizes the window to the row count. press hands the row to
 * the class view's course list and closes the pop-up for every button but homework. event closes
 * it on deactivation or Escape, and each close also destroys the pop-up.
 */
#include "learning/calendar/CDataCourseWnd.h"

#include "learning/ReplyOnUiThread.h"
#include "learning/course/CCourseListUI.h"
#include "learning/course/CourseRowDelegate.h"
#include "platform/base/Log.h"
#include "service/CUserManager.h"
#include "service/ServiceRequest.h"

#include "platform/ui/SkinPalette.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QVBoxLayout>

namespace kelo {

namespace {

constexpr int kWidth = 350;
constexpr int kHeaderHeight = 36;

} // namespace

CDataCourseWnd::CDataCourseWnd(CCourseListUI *actions, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , m_actions(actions)
{
    setObjectName(QStringLiteral("CDataCourseWnd"));
    // Each close deletes the widget; CMyDateUI holds it through a QPointer and clears the grid's
    // busy day when it is destroyed.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_StyledBackground);
    ui::skin::setStyleSheet(this, QStringLiteral("#CDataCourseWnd { background: @base; border: 1px solid @borderMuted; }"));
    // The width stays 350 from here on, while showReply replaces this first height once the rows
    // are known.
    setMinimumSize(kWidth, 100);
    resize(kWidth, 110);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 1, 1);
    layout->setSpacing(0);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lab_day"));
    m_title->setFixedHeight(kHeaderHeight);
    m_title->setContentsMargins(20, 0, 0, 0);
    m_title->setTextFormat(Qt::PlainText);
    layout->addWidget(m_title);
    m_noData = new QLabel(tr("当天没有课程"), this);
    m_noData->setObjectName(QStringLiteral("ver_no_data"));
    m_noData->setAlignment(Qt::AlignCenter);
    m_noData->hide();
    layout->addWidget(m_noData);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("list_course"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setModel(&m_model);
    auto *delegate = new CourseRowDelegate(m_list);
    m_list->setItemDelegate(delegate);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    delegate->takeKeys(m_list);
    layout->addWidget(m_list, 1);
    // The delegate reports a row index and which of its buttons was clicked; press checks the
    // index against the model before using it.
    connect(delegate, &CourseRowDelegate::clicked, this, &CDataCourseWnd::press);
}

void CDataCourseWnd::open(const QPoint &globalPos)
{
    // For example, a point at (400, 300) puts the top-left corner at (410, 250).
    move(globalPos + QPoint(10, -50));
    show();
    raise();
    activateWindow();
    m_list->setFocus(Qt::OtherFocusReason); // the keyboard goes on where the day was opened
}

void CDataCourseWnd::loadCourse(const QDate &day, const std::vector<learning::DayCourseRef> &courses)
{
    m_title->setText(QLocale().toString(day, QLocale::LongFormat));
    // Stays true until showReply runs, which isLoading exposes meanwhile.
    m_loading = true;
    service::send(service::clientApiCall(learning::dayCoursesPath(CUserManager::instance().user().userId, courses),
                                         bodyOnUiThread(this, [this](const std::string &body) { showReply(body); })));
}

void CDataCourseWnd::showReply(const std::string &body)
{
    m_loading = false;
    // Only an empty body, a failed request, shows the no-data label; a readable reply with no
    // courses shows an empty list without it.
    m_noData->setVisible(body.empty());
    const auto days = learning::readDayReply(body);
    std::vector<CourseRow> rows;
    // An unreadable body leaves rows empty, so setRows clears the model.
    if (days) {
        const OnDiskCheck onDisk = finishedDownloads();
        for (const learning::DayCourse &day : *days)
            rows.push_back(learning::dayCourseRow(day, onDisk));
    }
    m_model.setRows(std::move(rows));
    // Height comes from the row count and a per-row height of the delegate's day row plus 20.
    resize(width(), learning::dayPopupHeight(m_model.rowCount(), CourseRowDelegate::kDayCourseHeight + 20));
    emit loaded();
}

void CDataCourseWnd::press(int row, Button button)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    const CourseRow course = m_model.row(row); // the pop-up may close below
    // For the Ppt and Down buttons the model's holdOff is called on that row before the action
    // runs.
    if (button == Button::Ppt || button == Button::Down)
        m_model.holdOff(row, button);
    if (m_actions)
        m_actions->act(course, button);
    // Homework leaves the pop-up open; every other button closes it, and so deletes it.
    if (button != Button::Homework)
        close();
}

bool CDataCourseWnd::event(QEvent *event)
{
    // Losing activation closes the pop-up, yet the event still goes on to QWidget::event.
    if (event->type() == QEvent::WindowDeactivate)
        close();
    // Escape is consumed here, returning true, so it goes no further.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QWidget::event(event);
}

} // namespace kelo
