#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace kelo::ui {

// What a control tells its window, named as the layouts' code knows it.
enum class Notify {
    Click, // "click": a button was clicked
    SelectChanged, // "selectchanged": a checkable button (option, check box) changed; `checked` says how
    ItemSelect, // "itemselect": the current row of a list or combo box changed; `index` is the row
    ItemClick, // "itemclick": a row was clicked; `index`
    ItemActivate, // "itemactivate": a row was double-clicked or activated with the keyboard; `index`
    TextChanged, // "textchanged": the text of an edit changed
    Return, // "return": Return was pressed in a line edit
    Timer, // "timer": a timer started with SkinWindow::setNotifyTimer fired; `index` is its id
    SetFocus, // "setfocus"
    KillFocus, // "killfocus"
};

struct Notification
{
    Notify type = Notify::Click;
    QString name; // the sender's objectName
    QPointer<QWidget> sender; // the control itself (may be gone when a handler closes things)
    int index = -1;
    bool checked = false;
};

// "click", "selectchanged", … (for logs).
QString notifyName(Notify type);

} // namespace kelo::ui
