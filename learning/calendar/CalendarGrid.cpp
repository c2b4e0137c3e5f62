/*
 * Paints and drives the month grid: tiles sit seven to a row under a header strip, and tileRect,
 * tileAt and tileOf convert between tile index, pixel position and date. setMonth replaces the
 * days and clears marks and titles, so the owner must set both again after each month. A
 * left-button release and Enter or Space both go through openTile, which emits dayClicked only for
 * in-month marked days other than the busy one. The keyboard tile gets a focus mark only while the
 * widget has focus, and tooltips come from the titles map.
 */
#include "learning/calendar/CalendarGrid.h"

#include "platform/ui/KeyboardReach.h"
#include "platform/ui/Skin.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace kelo {

namespace {

// Functions rather than constants, so each paint reads the skin's current role colours.
QColor kText() { return ui::skin::role(u"text"); }
QColor kGrey() { return ui::skin::role(u"textSubtle"); }
QColor kAccent() { return ui::skin::role(u"accent"); }
QColor kLine() { return ui::skin::role(u"lineSoft"); }

} // namespace

CalendarGrid::CalendarGrid(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("til_date_list"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(tr("课程日历"));
}

void CalendarGrid::setMonth(learning::MonthGrid grid, const QDate &today)
{
    m_grid = std::move(grid);
    m_today = today;
    // tileOf gives -1 for a today not in the grid, which becomes tile 0; with two leading days of
    // the previous month, the loop then stops at tile 2.
    m_keyTile = std::max(0, tileOf(today));
    while (m_keyTile + 1 < int(m_grid.days.size()) && !m_grid.inMonth(m_keyTile))
        ++m_keyTile; // the first of the month when today is not on it
    // Marks and titles of the old month are dropped until the owner sets the new ones.
    m_marks.clear();
    m_titles.clear();
    // updateGeometry because the row count, and so sizeHint, may change.
    updateGeometry();
    update();
}

void CalendarGrid::setMarks(learning::MonthMarks marks)
{
    m_marks = std::move(marks);
    update();
}

void CalendarGrid::setTitles(std::map<QDate, QStringList> titles)
{
    // No repaint: titles are read only when a tooltip is asked for.
    m_titles = std::move(titles);
}

void CalendarGrid::setBusyDay(const QDate &day)
{
    m_busy = day;
}

QSize CalendarGrid::sizeHint() const
{
    // Rows round up from the day count, at least 5: 42 days give 48 / 7 = 6 rows and a 700 x 390
    // hint, 35 days give 5 rows.
    const int rows = std::max<int>(5, int(m_grid.days.size() + 6) / 7);
    return QSize(7 * kTileWidth, kHeaderHeight + rows * kTileHeight);
}

QRect CalendarGrid::tileRect(int tile) const
{
    // For example, tile 9 is column 2, row 1: x 200, y 30 + 60 = 90.
    return QRect((tile % 7) * kTileWidth, kHeaderHeight + (tile / 7) * kTileHeight, kTileWidth, kTileHeight);
}

int CalendarGrid::tileAt(const QPoint &pos) const
{
    // Points in the header strip, left of the grid or right of the seventh column have no tile.
    if (pos.x() < 0 || pos.y() < kHeaderHeight || pos.x() >= 7 * kTileWidth)
        return -1;
    const int tile = (pos.y() - kHeaderHeight) / kTileHeight * 7 + pos.x() / kTileWidth;
    // An index past the last day gives -1.
    return tile < int(m_grid.days.size()) ? tile : -1;
}

int CalendarGrid::tileOf(const QDate &day) const
{
    const auto found = std::find(m_grid.days.begin(), m_grid.days.end(), day);
    return found == m_grid.days.end() ? -1 : int(found - m_grid.days.begin());
}

QString CalendarGrid::tooltipOf(const QDate &day) const
{
    const auto titles = m_titles.find(day);
    // One title per line.
    return titles == m_titles.end() ? QString() : titles->second.join(u'\n');
}

void CalendarGrid::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), ui::skin::role(u"base"));
    painter.setFont(ui::skin::font(3));
    painter.setPen(ui::skin::role(u"textSoft"));
    // The headers start on Sunday, the grid's first column.
    const QString weekdays[] = {tr("星期日"), tr("星期一"), tr("星期二"), tr("星期三"),
                                tr("星期四"), tr("星期五"), tr("星期六")};
    for (int column = 0; column < 7; ++column)
        painter.drawText(QRect(column * kTileWidth, 0, kTileWidth, kHeaderHeight), Qt::AlignCenter, weekdays[column]);
    for (int tile = 0; tile < int(m_grid.days.size()); ++tile)
        paintTile(painter, tile);
    // The focus mark shows only while the grid has focus; focusInEvent and focusOutEvent repaint
    // for this.
    if (hasFocus() && m_keyTile < int(m_grid.days.size()))
        ui::drawFocusMark(painter, tileRect(m_keyTile));
}

void CalendarGrid::paintTile(QPainter &painter, int tile) const
{
    const QRect r = tileRect(tile);
    const QDate &day = m_grid.days[size_t(tile)];
    const bool inMonth = m_grid.inMonth(tile);
    // Only the in-month tile of today is highlighted.
    const bool today = inMonth && day == m_today;
    painter.setPen(kLine());
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.adjusted(0, 0, -1, -1));
    if (today)
        painter.fillRect(r.adjusted(3, 3, -3, -3), kAccent());
    painter.setFont(ui::skin::font(4));
    // White on today's accent tile, the normal text colour for the month's days, grey for
    // neighbouring days.
    painter.setPen(today ? Qt::white : inMonth ? kText() : kGrey());
    painter.drawText(r.adjusted(0, 8, 0, -20), Qt::AlignCenter, QString::number(day.day()));
    // Dots go only on in-month days present in the marks.
    if (!inMonth || !m_marks.contains(day))
        return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(today ? QColor(Qt::white) : kAccent());
    // QRect::center rounds down to left + 49 on a 100-wide tile, so the 0.5 puts the dot at the
    // true middle, 49.5; it sits 14 pixels above the bottom with radius 3.5.
    painter.drawEllipse(QPointF(r.center().x() + 0.5, r.bottom() - 14), 3.5, 3.5);
    // Antialiasing is turned off again so later tiles draw their borders as before.
    painter.setRenderHint(QPainter::Antialiasing, false);
}

void CalendarGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const int tile = tileAt(event->position().toPoint());
    // Only the left button on a real tile opens it, on release.
    if (event->button() == Qt::LeftButton && tile >= 0)
        openTile(tile, event->globalPosition().toPoint());
}

// A day of the month with courses whose pop-up is not loading.
void CalendarGrid::openTile(int tile, const QPoint &globalPos)
{
    if (!m_grid.inMonth(tile))
        return;
    const QDate &day = m_grid.days[size_t(tile)];
    // The busy day is skipped, so while its pop-up is loading a second click opens no other.
    if (m_marks.contains(day) && day != m_busy)
        emit dayClicked(day, globalPos);
}

void CalendarGrid::keyPressEvent(QKeyEvent *event)
{
    const int steps[] = {-1, -7, 1, 7}; // Left, Up, Right, Down
    const int key = event->key();
    // Any modifier but the keypad's passes the key on, so keypad arrows still move the tile.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        // Enter or Space acts like a click at the key tile's centre.
        openTile(m_keyTile, mapToGlobal(tileRect(m_keyTile).center()));
    } else if (key >= Qt::Key_Left && key <= Qt::Key_Down) {
        // Qt's Left, Up, Right and Down codes are consecutive, so key - Key_Left indexes steps;
        // Down from tile 3 gives 10.
        const int tile = m_keyTile + steps[key - Qt::Key_Left];
        // A step past either end of the grid keeps the tile; Left from tile 7 moves to tile 6, the
        // end of the row above.
        if (tile >= 0 && tile < int(m_grid.days.size()))
            m_keyTile = tile;
        update();
    } else {
        QWidget::keyPressEvent(event);
    }
}

void CalendarGrid::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void CalendarGrid::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

bool CalendarGrid::event(QEvent *event)
{
    // Every event but a tooltip goes to QWidget.
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const int tile = tileAt(help->pos());
    // Neighbouring-month days and points off the tiles get no tooltip.
    const QString tip = tile >= 0 && m_grid.inMonth(tile) ? tooltipOf(m_grid.days[size_t(tile)]) : QString();
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, this, tileRect(tile));
    // Returns true even when nothing was shown, so QWidget's own tooltip handling never runs.
    return true;
}

} // namespace kelo
