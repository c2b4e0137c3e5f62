#pragma once

#include "learning/model/CalendarModel.h"

#include <QWidget>

namespace kelo {

// The painted tiles of a month (Sunday first, 100 x 60 each) under the weekday headers: the month's days in
// black, the neighbouring months' days in grey, today on the green tile, a dot on days with courses and their
// course titles as the day's tooltip. A click on a day with courses emits dayClicked. From the keyboard the grid
// is one Tab stop: the arrow keys move a marked tile (today's at first), Enter or Space opens it like a click.
class CalendarGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTileWidth = 100;
    static constexpr int kTileHeight = 60;
    static constexpr int kHeaderHeight = 30;

    explicit CalendarGrid(QWidget *parent = nullptr);

    void setMonth(learning::MonthGrid grid, const QDate &today);
    void setMarks(learning::MonthMarks marks);
    // The course titles of each day, shown on hover.
    void setTitles(std::map<QDate, QStringList> titles);
    // A day whose pop-up is loading takes no click.
    void setBusyDay(const QDate &day);
    QDate busyDay() const { return m_busy; }

    const learning::MonthGrid &grid() const { return m_grid; }
    const learning::MonthMarks &marks() const { return m_marks; }
    QDate today() const { return m_today; }
    QRect tileRect(int tile) const;
    int tileAt(const QPoint &pos) const;
    // The tile of a day; -1 when the grid does not show it.
    int tileOf(const QDate &day) const;
    QString tooltipOf(const QDate &day) const;
    // The tile the keyboard is on.
    int keyTile() const { return m_keyTile; }

    QSize sizeHint() const override;

signals:
    void dayClicked(const QDate &day, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    void paintTile(QPainter &painter, int tile) const;
    void openTile(int tile, const QPoint &globalPos);

    learning::MonthGrid m_grid;
    learning::MonthMarks m_marks;
    std::map<QDate, QStringList> m_titles;
    QDate m_today;
    QDate m_busy;
    int m_keyTile = 0;
};

} // namespace kelo
