#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <utility>

// Hand-off from a worker thread to the thread of a receiver (the UI thread for every window).
// The function runs in the receiver's thread; when the receiver is gone by then, it does not run at all.
// Pass values into the function, never pointers into the worker's stack.
namespace kelo {

// Queued: the worker goes on at once.
template<typename Function>
void postTo(QObject *receiver, Function &&function)
{
    if (receiver)
        QMetaObject::invokeMethod(receiver, std::forward<Function>(function), Qt::QueuedConnection);
}

// Blocking: the worker waits until the receiver's thread has run the function. Never call it while holding a
// lock the receiver's thread may take.
template<typename Function>
void sendTo(QObject *receiver, Function &&function)
{
    if (!receiver)
        return;
    if (receiver->thread() == QThread::currentThread())
        std::forward<Function>(function)();
    else
        QMetaObject::invokeMethod(receiver, std::forward<Function>(function), Qt::BlockingQueuedConnection);
}

template<typename T, typename Function>
void postTo(const QPointer<T> &receiver, Function &&function)
{
    postTo(static_cast<QObject *>(receiver.data()), std::forward<Function>(function));
}

} // namespace kelo
