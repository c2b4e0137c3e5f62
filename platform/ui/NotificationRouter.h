#pragma once

#include "platform/ui/Notification.h"

#include <QObject>

#include <functional>

class QAbstractItemView;

namespace kelo::ui {

// Turns the signals and focus events of the named controls of a widget tree into Notifications for one
// receiver. Controls without a name, and Qt's own inner widgets ("qt_…"), are left out.
class NotificationRouter : public QObject
{
    Q_OBJECT
public:
    using Sink = std::function<void(const Notification &)>;

    explicit NotificationRouter(Sink sink, QObject *parent = nullptr);

    // Routes `root` and every named control inside it; controls routed before are not routed twice, but an
    // item view's new selection model is picked up.
    void attach(QWidget *root);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attachOne(QWidget *widget);
    void attachSelection(QAbstractItemView *view);
    void emitFor(QWidget *widget, Notify type, int index = -1, bool checked = false);

    Sink m_sink;
};

} // namespace kelo::ui
