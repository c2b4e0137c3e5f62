#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <utility>

// The one hand-off from a worker thread to the UI thread.
// The function is queued on the application object, so nothing of the receiver is touched on the worker; the
// guard is read on the UI thread, and when the receiver is gone by then, the function does not run at all.
// Pass values into the function, never pointers into the worker's stack. There is deliberately no blocking
// form: a worker that waits for the UI thread can deadlock against a UI thread that waits for the worker.
namespace kelo {

template<typename T, typename Function>
void postTo(const QPointer<T> &receiver, Function &&function)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [receiver, function = std::forward<Function>(function)]() mutable {
            if (receiver)
                function();
        },
        Qt::QueuedConnection);
}

} // namespace kelo
