/*
 * Keyboard helpers for Qt widgets, built on event filters. ArrowKeyGrid filters its own buttons:
 * it keeps one of them at Qt::TabFocus and the rest at Qt::NoFocus, moves that stop on FocusIn,
 * and turns arrow, Home and End presses into step() and then focusButton(). onKeyPress puts a
 * KeyFilter child on the target that hands key presses to a callback; activateOnKeys and
 * RowActionKeys are built on it, and RowActionKeys remembers the chosen action from row to row.
 */
#include "platform/ui/KeyboardReach.h"

#include "platform/ui/SkinPalette.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>

#include <algorithm>

namespace kelo::ui {

namespace {

bool usable(const QAbstractButton *button)
{
    // isHidden looks only at the button itself, so a button inside a hidden container still counts
    // as usable.
    return button && button->isEnabled() && !button->isHidden();
}

// Calls `handle` with every key press that reaches `target`; `handle` says whether it took the key.
class KeyFilter : public QObject
{
public:
    // Parented to the target, so Qt deletes the filter together with the target.
    KeyFilter(QObject *target, std::function<bool(QKeyEvent *)> handle)
        : QObject(target)
        , m_handle(std::move(handle))
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Returning true swallows the key; every other event passes on.
        return event->type() == QEvent::KeyPress && m_handle(static_cast<QKeyEvent *>(event));
    }

private:
    std::function<bool(QKeyEvent *)> m_handle;
};

} // namespace

void onKeyPress(QObject *target, std::function<bool(QKeyEvent *)> handle)
{
    new KeyFilter(target, std::move(handle));
}

bool isActivationKey(const QKeyEvent *key)
{
    // The keypad modifier is the only one allowed, because Enter on the numeric keypad carries it.
    return !(key->modifiers() & ~Qt::KeypadModifier)
        && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space);
}

void drawFocusMark(QPainter &painter, const QRect &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(skin::role(u"accentPressed"), 2));
    painter.drawRect(rect.adjusted(1, 1, -1, -1));
    painter.restore();
}

// Column counts below 1 are taken as 1, so Up and Down still move. Every button is taken out of
// the Tab chain, then button 0 is made the stop.
ArrowKeyGrid::ArrowKeyGrid(std::vector<QAbstractButton *> buttons, int columns, QObject *parent)
    : QObject(parent)
    , m_columns(std::max(1, columns))
{
    for (QAbstractButton *button : buttons) {
        m_buttons.emplace_back(button);
        button->installEventFilter(this);
        button->setFocusPolicy(Qt::NoFocus);
    }
    makeStop(0);
}

QAbstractButton *ArrowKeyGrid::current() const
{
    return m_current < int(m_buttons.size()) ? m_buttons[size_t(m_current)].data() : nullptr;
}

void ArrowKeyGrid::focusButton(int index)
{
    if (index < 0 || index >= int(m_buttons.size()))
        return;
    makeStop(index);
    QAbstractButton *button = current();
    if (!button)
        return;
    button->setFocus(Qt::TabFocusReason);
    // Only the nearest enclosing scroll area is asked to scroll, with a 4-pixel margin.
    for (QWidget *up = button->parentWidget(); up; up = up->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
            scroll->ensureWidgetVisible(button, 4, 4);
            break;
        }
    }
}

void ArrowKeyGrid::makeStop(int index)
{
    if (QAbstractButton *old = current())
        old->setFocusPolicy(Qt::NoFocus);
    m_current = index;
    if (QAbstractButton *now = current())
        now->setFocusPolicy(Qt::TabFocus);
}

int ArrowKeyGrid::indexOf(QObject *button) const
{
    for (size_t i = 0; i < m_buttons.size(); ++i) {
        if (m_buttons[i] == button)
            return int(i);
    }
    return -1;
}

// The next usable button from `from` in the direction of `key`; `from` itself when there is none.
int ArrowKeyGrid::step(int from, int key) const
{
    const int count = int(m_buttons.size());
    int delta = 0;
    int at = from;
    switch (key) {
    case Qt::Key_Left: delta = -1; break;
    case Qt::Key_Right: delta = 1; break;
    case Qt::Key_Up: delta = -m_columns; break;
    case Qt::Key_Down: delta = m_columns; break;
    case Qt::Key_Home: at = -1, delta = 1; break;
    case Qt::Key_End: at = count, delta = -1; break;
    default: return from;
    }
    // Example with 3 columns: from 4, Up tries 1 and then -2, which is out of range, so a hidden 1
    // leaves the result at 4. Home starts at -1, so button 0 is tried first; End starts past the
    // last button.
    for (at += delta; at >= 0 && at < count; at += delta) {
        if (usable(m_buttons[size_t(at)]))
            return at;
    }
    return from;
}

bool ArrowKeyGrid::eventFilter(QObject *watched, QEvent *event)
{
    // Only these two: a button being destroyed still sends events, and it is no button any more by then.
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::KeyPress)
        return false;
    const int index = indexOf(watched);
    if (index < 0)
        return false;
    // A click or any other focus change moves the Tab stop to the button that got the focus.
    if (event->type() == QEvent::FocusIn && index != m_current)
        makeStop(index);
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    // Keys with modifiers, such as Shift+Tab or shortcuts, go on unchanged.
    if (key->modifiers() & ~Qt::KeypadModifier)
        return false;
    // Return and Enter click the button here; Space is not taken and reaches the button itself.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        static_cast<QAbstractButton *>(watched)->click();
        return true;
    }
    // Qt numbers Home, End, Left, Up, Right and Down one after another, so this range holds
    // exactly those six keys.
    if (key->key() < Qt::Key_Home || key->key() > Qt::Key_Down)
        return false;
    if (const int next = step(index, key->key()); next != index)
        focusButton(next);
    return true; // an arrow at the edge keeps the focus in the grid
}

void activateOnKeys(QAbstractItemView *view, std::function<void(const QModelIndex &)> activate)
{
    onKeyPress(view, [view, activate = std::move(activate)](QKeyEvent *key) {
        // Without a current item the key goes on to the view.
        if (!isActivationKey(key) || !view->currentIndex().isValid())
            return false;
        activate(view->currentIndex());
        return true;
    });
}

RowActionKeys::RowActionKeys(QAbstractItemView *view, Actions actions, Trigger trigger)
    : QObject(view)
    , m_view(view)
    , m_actions(std::move(actions))
    , m_trigger(std::move(trigger))
{
    // A view that cannot take the focus would never receive these keys.
    if (view->focusPolicy() == Qt::NoFocus)
        view->setFocusPolicy(Qt::StrongFocus);
    onKeyPress(view, [this](QKeyEvent *key) { return onKey(key); });
}

int RowActionKeys::marked(const QModelIndex &index) const
{
    const QList<int> offered = m_actions(index);
    if (offered.isEmpty())
        return -1;
    // m_chosen is an action id, not a position, so it carries over to other rows that offer the
    // same id.
    return offered.contains(m_chosen) ? m_chosen : offered.front();
}

bool RowActionKeys::onKey(const QKeyEvent *key)
{
    const QModelIndex current = m_view->currentIndex();
    const int action = marked(current);
    if (action < 0)
        return false;
    if (isActivationKey(key)) {
        m_trigger(current, action);
        return true;
    }
    if (key->modifiers() & ~Qt::KeypadModifier || (key->key() != Qt::Key_Left && key->key() != Qt::Key_Right))
        return false;
    const QList<int> offered = m_actions(current);
    // Example: offered [2, 5, 7] with 5 marked; Left gives position 0, which is action 2, and Left
    // again clamps at 0, so there is no wrap.
    const qsizetype next = offered.indexOf(action) + (key->key() == Qt::Key_Left ? -1 : 1);
    m_chosen = offered[std::clamp<qsizetype>(next, 0, offered.size() - 1)];
    m_view->viewport()->update(m_view->visualRect(current));
    return true;
}

} // namespace kelo::ui
