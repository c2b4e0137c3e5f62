#pragma once

#include "learning/model/CourseModel.h"

#include <QAbstractListModel>
#include <QHash>

#include <vector>

namespace kelo {

// One row of a course list: a chapter header or a course with what its row shows.
struct CourseRow
{
    enum class Kind { Chapter, Course };
    Kind kind = Kind::Course;
    ChapterModel chapter; // the chapter of the row (a course's own chapter)
    bool flush = false; // a chapter row without the top margin (the first the list ever builds)
    CourseModel course;
    CourseRowState state;
    QString className; // a day-course row: the class the course belongs to
    QString notice; // shown in place of the buttons (a day-course row of an instalment class)
};

// The rows of a course list reply, the row to select (the last live course: usable ones only in the class's
// own list, any in an audit list; -1 for none) and the countdown entries {row, seconds} of not-started courses.
struct BuiltCourseList
{
    std::vector<CourseRow> rows;
    int selectRow = -1;
    std::vector<std::pair<int, std::int64_t>> countdown;
};
enum class CourseButton { Play, Ppt, Homework, Down, Upgrade };
// The record of a row's button; nullptr for the upgrade button, which has none.
const RowButton *buttonOf(const CourseRow &row, CourseButton button);
// Whether a button of a row acts on a click now: enabled and not downloading (the upgrade button: outside an
// audit list).
bool takesClick(const CourseRow &row, CourseButton button);

BuiltCourseList buildCourseRows(const ClassChapter &classChapter, bool audit, const OnDiskCheck &onDisk);

// The rows of one course list (the class's own or an audit list) and the map from download key to the row
// that shows it. Download events and the countdown change single rows; nothing else changes a row until the
// list is rebuilt.
class CourseListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { KindRole = Qt::UserRole + 1 };
    using Button = CourseButton;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Replaces every row at once; chapter rows after the first the model ever held get the top margin.
    void setRows(std::vector<CourseRow> rows);
    void clear();
    const CourseRow &row(int row) const { return m_rows[size_t(row)]; }
    // The row that shows a download key; -1 when none does.
    int rowOfKey(const QString &key) const { return m_keys.value(key, -1); }
    bool hasKeys() const { return !m_keys.isEmpty(); }

    // A download button that was just pressed takes no click for 100 ms (a double click starts one action).
    void holdOff(int row, CourseButton button);

    // The countdown's end: the classroom button opens and the live badge shows.
    void unlockClassroom(int row);
    // Download events of a key ("ppt…" the courseware button, "lve…" the replay button); other keys are ignored.
    void downloadProgress(const QString &key, int percent);
    void downloadFinished(const QString &key, int code);
    void downloadFailed(const QString &key, const QString &reason);

private:
    RowButton *buttonOfKey(const QString &key, int *row);
    RowButton *button(int row, CourseButton button);
    void changed(int row);

    std::vector<CourseRow> m_rows;
    QHash<QString, int> m_keys;
    bool m_builtChapter = false;
    quint64 m_generation = 0; // counts rebuilds: a hold-off ends only on the rows it began on
};

} // namespace kelo
