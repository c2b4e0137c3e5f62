#pragma once

#include "learning/model/CalendarModel.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QListView;

namespace kelo {

class CCourseListUI;

// The courses of one day across all classes, in a small pop-up beside the clicked day: each row has the class
// view's four buttons and does what the class view's buttons do (through the class view's course list, so the
// downloads and the homework window belong to the class window). It closes when it loses activation and after
// a classroom, courseware or replay button; each pop-up is deleted when it closes, and a reply that arrives
// after that finds nobody.
class CDataCourseWnd : public QWidget
{
    Q_OBJECT
public:
    using Button = CourseListModel::Button;

    CDataCourseWnd(CCourseListUI *actions, QWidget *parent = nullptr);

    // Shows the pop-up with its top-left corner 10 pixels right of and 50 pixels above a screen point.
    void open(const QPoint &globalPos);
    // Asks for the courses of a day.
    void loadCourse(const QDate &day, const std::vector<learning::DayCourseRef> &courses);
    // Shows a day reply body (empty: the request failed).
    void showReply(const std::string &body);

    const CourseListModel &courses() const { return m_model; }
    QListView *listView() const { return m_list; }
    bool isLoading() const { return m_loading; }

signals:
    void loaded();

protected:
    bool event(QEvent *event) override;

private:
    void press(int row, Button button);

    QPointer<CCourseListUI> m_actions;
    CourseListModel m_model;
    QLabel *m_title = nullptr;
    QLabel *m_noData = nullptr;
    QListView *m_list = nullptr;
    bool m_loading = false;
};

} // namespace kelo
