#pragma once

#include <QObject>
#include <QPointer>

#include <QList>

#include <functional>
#include <vector>

class QAbstractButton;
class QKeyEvent;
class QAbstractItemView;
class QModelIndex;
class QPainter;
class QRect;

namespace kelo::ui {

// The visible mark of the keyboard focus on something painted (a tile, a card, a painted button): a 2-pixel
// outline in the accent colour just inside `rect`.
void drawFocusMark(QPainter &painter, const QRect &rect);

// A grid of buttons that is one stop of the Tab chain: Tab reaches the button last used, the arrow keys move
// the focus from button to button (Home and End to the first and last), Enter, Return and Space press the
// focused one. Hidden and disabled buttons are skipped; a button in a scroll area is scrolled into view.
class ArrowKeyGrid : public QObject
{
    Q_OBJECT
public:
    ArrowKeyGrid(std::vector<QAbstractButton *> buttons, int columns, QObject *parent);

    // The button that is the Tab stop.
    QAbstractButton *current() const;
    int currentIndex() const { return m_current; }
    // Makes button `index` the Tab stop and gives it the focus.
    void focusButton(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int indexOf(QObject *button) const;
    int step(int from, int key) const;
    void makeStop(int index);

    std::vector<QPointer<QAbstractButton>> m_buttons;
    int m_columns;
    int m_current = 0;
};

// Calls `handle` with every key press that reaches `target` before the target sees it; `handle` says whether it
// took the key. The filter lives as long as the target.
void onKeyPress(QObject *target, std::function<bool(QKeyEvent *)> handle);
// Whether a key press asks to work the focused thing: Enter, Return or Space, without modifiers.
bool isActivationKey(const QKeyEvent *key);

// Enter, Return and Space on the current item of `view` call `activate` with it, as a click on the item does.
void activateOnKeys(QAbstractItemView *view, std::function<void(const QModelIndex &)> activate);

// The keyboard's way through painted rows that offer several actions (buttons or links a delegate draws): Up
// and Down (the view's own keys) go from row to row, Left and Right from action to action of the current row,
// Enter or Space work the marked one. The delegate marks `marked(index)` while it paints the current row.
class RowActionKeys : public QObject
{
    Q_OBJECT
public:
    // The actions a row offers now, left to right.
    using Actions = std::function<QList<int>(const QModelIndex &)>;
    using Trigger = std::function<void(const QModelIndex &, int action)>;

    RowActionKeys(QAbstractItemView *view, Actions actions, Trigger trigger);

    // The action the keyboard is on in a row: the last one chosen when the row offers it, else its first; -1
    // when the row offers none.
    int marked(const QModelIndex &index) const;

private:
    bool onKey(const QKeyEvent *key);

    QAbstractItemView *m_view;
    Actions m_actions;
    Trigger m_trigger;
    int m_chosen = -1;
};

} // namespace kelo::ui
