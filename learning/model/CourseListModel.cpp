/*
 * Holds a course list, chapter headers each followed by their courses, as a Qt list model and
 * updates buttons in place. buildCourseRows turns chapters into rows and picks the selected row
 * and countdown entries; setRows resets the model, bumps m_generation and maps courseware and
 * download keys to rows. Download reports find their button by key through buttonOfKey, and every
 * in-place change ends in changed, which emits dataChanged for that one row.
 */
#include "learning/model/CourseListModel.h"

#include <QTimer>

namespace kelo {

const RowButton *buttonOf(const CourseRow &row, CourseButton button)
{
    switch (button) {
    case CourseButton::Play:
        return &row.state.play;
    case CourseButton::Ppt:
        return &row.state.ppt;
    case CourseButton::Homework:
        return &row.state.homework;
    case CourseButton::Down:
        return &row.state.down;
    case CourseButton::Upgrade:
        // Upgrade has no RowButton, so it gets nullptr here; takesClick handles it separately.
        break;
    }
    return nullptr;
}

bool takesClick(const CourseRow &row, CourseButton button)
{
    if (row.kind != CourseRow::Kind::Course)
        return false;
    if (button == CourseButton::Upgrade)
        return row.state.upgrade && row.state.upgradeEnabled;
    const RowButton *b = buttonOf(row, button);
    // A negative progress means no download is running, so a button whose download is in progress
    // takes no click.
    return row.state.hasButtons && b->enabled && b->progress < 0;
}

BuiltCourseList buildCourseRows(const ClassChapter &classChapter, bool audit, const OnDiskCheck &onDisk)
{
    BuiltCourseList out;
    for (const ClassChapter::Chapter &ch : classChapter.chapters) {
        CourseRow header;
        header.kind = CourseRow::Kind::Chapter;
        header.chapter = ch.chapter;
        out.rows.push_back(std::move(header));
        for (const CourseModel &c : ch.courses) {
            const int at = int(out.rows.size());
            // The last course with status 1 that is usable, or any such course in audit mode,
            // becomes the selected row, since each match overwrites the one before; at counts
            // header rows too.
            if (c.courseStatus == 1 && (c.canUse || audit))
                out.selectRow = at;
            CourseRow r;
            r.chapter = ch.chapter;
            r.course = c;
            r.state = courseRowState(c, audit, onDisk);
            if (r.state.countdown)
                out.countdown.emplace_back(at, secondsUntilEntry(c));
            out.rows.push_back(std::move(r));
        }
    }
    return out;
}

int CourseListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant CourseListModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and indexes with a valid parent.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CourseRow &r = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.kind == CourseRow::Kind::Chapter ? r.chapter.chapterName : r.course.courseName;
    case KindRole:
        return int(r.kind);
    default:
        return {};
    }
}

void CourseListModel::setRows(std::vector<CourseRow> rows)
{
    beginResetModel();
    // The generation lets holdOff's delayed re-enable tell that the rows were replaced in the
    // meantime.
    ++m_generation;
    m_rows = std::move(rows);
    m_keys.clear();
    for (size_t i = 0; i < m_rows.size(); ++i) {
        CourseRow &r = m_rows[i];
        if (r.kind == CourseRow::Kind::Chapter) {
            // Only the first chapter header this model ever holds is flagged, since clear goes
            // through setRows and never resets m_builtChapter.
            r.flush = !m_builtChapter;
            m_builtChapter = true;
            continue;
        }
        for (const RowButton *b : {&r.state.ppt, &r.state.down})
            if (b->enabled && !b->param.key.isEmpty())
                m_keys.insert(b->param.key, int(i));
    }
    endResetModel();
}

void CourseListModel::clear()
{
    setRows({});
}

void CourseListModel::unlockClassroom(int r)
{
    if (r < 0 || r >= rowCount())
        return;
    CourseRowState &s = m_rows[size_t(r)].state;
    s.play.enabled = true;
    s.play.tip = enterClassroomTip();
    // A fileName of "1" marks the classroom as open.
    s.play.param.fileName = QStringLiteral("1"); // the classroom is open: a click enters it
    s.live = true;
    changed(r);
}

RowButton *CourseListModel::button(int r, CourseButton which)
{
    if (r < 0 || r >= rowCount())
        return nullptr;
    return const_cast<RowButton *>(buttonOf(m_rows[size_t(r)], which));
}

void CourseListModel::holdOff(int r, CourseButton which)
{
    RowButton *b = button(r, which);
    if (!b || !b->enabled)
        return;
    b->enabled = false;
    changed(r);
    // The button is re-enabled after 100 ms only if the rows have not been replaced since; r and
    // which are captured by value.
    QTimer::singleShot(100, this, [this, r, which, generation = m_generation] {
        RowButton *held = generation == m_generation ? button(r, which) : nullptr;
        if (!held)
            return;
        held->enabled = true;
        changed(r);
    });
}

RowButton *CourseListModel::buttonOfKey(const QString &key, int *r)
{
    // Keys of three characters or fewer are rejected before the lookup, which leaves *r unchanged.
    if (key.size() <= 3)
        return nullptr;
    *r = rowOfKey(key);
    if (*r < 0)
        return nullptr;
    CourseRowState &s = m_rows[size_t(*r)].state;
    // The key's prefix picks the button: "ppt" means courseware and "lve" means the download
    // record.
    if (key.startsWith(QLatin1String("ppt")))
        return &s.ppt;
    if (key.startsWith(QLatin1String("lve")))
        return &s.down;
    return nullptr;
}

void CourseListModel::downloadProgress(const QString &key, int percent)
{
    int r = -1;
    if (RowButton *b = buttonOfKey(key, &r)) {
        // A reported percentage is clamped to 0–100 and clears any earlier failure.
        b->progress = qBound(0, percent, 100);
        b->failure.clear();
        changed(r);
    }
}

void CourseListModel::downloadFinished(const QString &key, int code)
{
    int r = -1;
    RowButton *b = buttonOfKey(key, &r);
    if (!b)
        return;
    b->progress = -1;
    // A nonzero code only ends the progress, leaving finished, failure and the tip as they were.
    if (code == 0) {
        b->finished = true;
        b->failure.clear();
        b->tip = key.startsWith(QLatin1String("ppt")) ? openCoursewareTip() : openReplayTip();
    }
    changed(r);
}

void CourseListModel::downloadFailed(const QString &key, const QString &reason)
{
    int r = -1;
    if (RowButton *b = buttonOfKey(key, &r)) {
        b->progress = -1;
        b->failure = reason;
        changed(r);
    }
}

void CourseListModel::changed(int r)
{
    const QModelIndex i = index(r);
    emit dataChanged(i, i);
}

} // namespace kelo
