#pragma once

#include "learning/model/CourseListModel.h"
#include "platform/ui/KeyboardReach.h"

#include <QStyledItemDelegate>

#include <vector>

namespace kelo {

// Paints the rows of a course list (chapter headers; courses with their time, live badge and buttons) and
// turns clicks on a painted button into clicked(). No widget per row: a class of a thousand courses costs
// only the rows on screen. From the keyboard (`takeKeys`) the arrow keys Up and Down go from row to row, Left
// and Right from button to button of the current row (the marked one), Enter or Space press it.
class CourseRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using Button = CourseListModel::Button;

    using QStyledItemDelegate::QStyledItemDelegate;

    static constexpr int kCourseHeight = 50;
    static constexpr int kDayCourseHeight = 70; // a day course: name, class, time
    static constexpr int kChapterHeight = 30;
    static constexpr int kChapterMargin = 28;

    // Where a button sits in a course row's rectangle.
    static QRect buttonRect(const QRect &rowRect, Button button);
    // The buttons of a row that take a click now, left to right.
    static std::vector<Button> usableButtons(const CourseRow &row);

    // Lets the keyboard work the buttons of `view`'s rows (the view this delegate paints).
    void takeKeys(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

signals:
    void clicked(int row, kelo::CourseListModel::Button button);

private:
    static const CourseRow *rowOf(const QModelIndex &index);
    // The button under a point of a course row, and whether it takes a click now.
    static bool hit(const CourseRow &row, const QRect &rect, const QPoint &pos, Button *button);
    void paintChapter(QPainter *painter, const QRect &rect, const CourseRow &row) const;
    void paintCourse(QPainter *painter, const QStyleOptionViewItem &option, const CourseRow &row) const;
    void paintButton(QPainter *painter, const QRect &rect, const RowButton &button, const QString &picture,
                     const QString &finishedPicture) const;

    ui::RowActionKeys *m_keys = nullptr;
};

} // namespace kelo
