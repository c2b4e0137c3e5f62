/*
 * Turns the signals and focus events of named widgets into Notification values passed to one sink.
 * attach() walks a tree and connects each routable widget once, by its kind, marking it with a
 * dynamic property. It also installs a focus filter on focusable widgets, and emitFor() fills in
 * the Notification. attach() can run again on the same tree: routed widgets are skipped, and only
 * a view's new selection model is connected.
 */
#include "platform/ui/NotificationRouter.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace kelo::ui {

namespace {

constexpr const char *routedProperty = "_kelo_routed";
constexpr const char *selectionProperty = "_kelo_routed_selection";

bool isRoutable(const QWidget *widget)
{
    const QString name = widget->objectName();
    // Unnamed widgets and names starting with qt_, as Qt gives its internal children, are never
    // routed; the routed flag keeps a repeated attach from connecting a widget twice.
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_"))
        && !widget->property(routedProperty).toBool();
}

} // namespace

QString notifyName(Notify type)
{
    switch (type) {
    case Notify::Click:
        return QStringLiteral("click");
    case Notify::SelectChanged:
        return QStringLiteral("selectchanged");
    case Notify::ItemSelect:
        return QStringLiteral("itemselect");
    case Notify::ItemClick:
        return QStringLiteral("itemclick");
    case Notify::ItemActivate:
        return QStringLiteral("itemactivate");
    case Notify::TextChanged:
        return QStringLiteral("textchanged");
    case Notify::Return:
        return QStringLiteral("return");
    case Notify::Timer:
        return QStringLiteral("timer");
    case Notify::SetFocus:
        return QStringLiteral("setfocus");
    case Notify::KillFocus:
        return QStringLiteral("killfocus");
    }
    // Reached only for a value outside the enum.
    return {};
}

NotificationRouter::NotificationRouter(Sink sink, QObject *parent)
    : QObject(parent)
    , m_sink(std::move(sink))
{
}

void NotificationRouter::attach(QWidget *root)
{
    if (!root)
        return;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren leaves out the root itself.
    widgets.prepend(root);
    for (QWidget *widget : std::as_const(widgets)) {
        // attachOne sets the routed flag, so a view routed in this pass has its selection model
        // connected just below.
        if (isRoutable(widget))
            attachOne(widget);
        // A view may have been given a new model (and selection model) since it was routed.
        if (auto *view = qobject_cast<QAbstractItemView *>(widget);
            view && widget->property(routedProperty).toBool())
            attachSelection(view);
    }
}

void NotificationRouter::attachSelection(QAbstractItemView *view)
{
    QItemSelectionModel *selection = view->selectionModel();
    // The selection model last connected is kept on the view; the same one again is skipped, so
    // rows are not reported twice.
    if (!selection || view->property(selectionProperty).value<QObject *>() == selection)
        return;
    view->setProperty(selectionProperty, QVariant::fromValue<QObject *>(selection));
    // Only changes of the current row are reported; moving between columns of one row gives
    // nothing.
    connect(selection, &QItemSelectionModel::currentRowChanged, this,
            [this, view](const QModelIndex &current) { emitFor(view, Notify::ItemSelect, current.row()); });
}

void NotificationRouter::attachOne(QWidget *widget)
{
    widget->setProperty(routedProperty, true);
    // Only widgets that can take the focus produce SetFocus and KillFocus.
    if (widget->focusPolicy() != Qt::NoFocus)
        widget->installEventFilter(this);

    if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
        // A click on a checkable button produces both Click and SelectChanged; a change made by
        // setChecked produces only SelectChanged.
        connect(button, &QAbstractButton::clicked, this, [this, button] { emitFor(button, Notify::Click); });
        connect(button, &QAbstractButton::toggled, this,
                [this, button](bool on) { emitFor(button, Notify::SelectChanged, -1, on); });
    } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
        // The row is -1 when the combo box is emptied or has no current item.
        connect(combo, &QComboBox::currentIndexChanged, this,
                [this, combo](int row) { emitFor(combo, Notify::ItemSelect, row); });
    } else if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
        connect(view, &QAbstractItemView::clicked, this,
                [this, view](const QModelIndex &index) { emitFor(view, Notify::ItemClick, index.row()); });
        connect(view, &QAbstractItemView::activated, this,
                [this, view](const QModelIndex &index) { emitFor(view, Notify::ItemActivate, index.row()); });
    } else if (auto *line = qobject_cast<QLineEdit *>(widget)) {
        connect(line, &QLineEdit::textChanged, this, [this, line] { emitFor(line, Notify::TextChanged); });
        connect(line, &QLineEdit::returnPressed, this, [this, line] { emitFor(line, Notify::Return); });
    } else if (auto *text = qobject_cast<QTextEdit *>(widget)) {
        connect(text, &QTextEdit::textChanged, this, [this, text] { emitFor(text, Notify::TextChanged); });
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
        connect(plain, &QPlainTextEdit::textChanged, this,
                [this, plain] { emitFor(plain, Notify::TextChanged); });
    }
}

bool NotificationRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        if (auto *widget = qobject_cast<QWidget *>(watched))
            emitFor(widget, event->type() == QEvent::FocusIn ? Notify::SetFocus : Notify::KillFocus);
    }
    // The event always goes on, so the widget still gains or loses the focus.
    return QObject::eventFilter(watched, event);
}

void NotificationRouter::emitFor(QWidget *widget, Notify type, int index, bool checked)
{
    Notification notification;
    notification.type = type;
    notification.name = widget->objectName();
    // Held as a QPointer, so a sink that closes things can check whether the sender still exists.
    notification.sender = widget;
    notification.index = index;
    notification.checked = checked;
    m_sink(notification);
}

} // namespace kelo::ui
