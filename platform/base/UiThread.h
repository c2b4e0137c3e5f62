#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <tuple>
#include <type_traits>
#include <utility>

// The one hand-off from a worker thread to the UI thread.
// The function is queued on the application object, so nothing of the receiver is touched on the worker; the
// guard is read on the UI thread, and when the receiver is gone by then, the function does not run at all.
// Pass values into the function, never pointers into the worker's stack. There is deliberately no blocking
// form: a worker that waits for the UI thread can deadlock against a UI thread that waits for the worker.
namespace kelo {

namespace detail {

// A function on its way through Qt's event queue. The queue orders the worker's writes (the function's values
// and the queued call around them) before the UI thread runs the call, but under a lock of Qt's own that the
// thread checker cannot see. The release when the parcel is packed and the acquire before it is opened state
// that order in our own code, so the checker sees it; every access to the values is still checked.
template<typename Function> class Parcel
{
public:
    explicit Parcel(Function function)
        : m_function(std::move(function))
    {
        m_packed.store(true, std::memory_order_release);
    }
    Parcel(Parcel &&other) noexcept(std::is_nothrow_move_constructible_v<Function>)
        : m_function(std::move(other.m_function))
    {
        m_packed.store(true, std::memory_order_release);
    }
    Parcel(const Parcel &) = delete;
    Parcel &operator=(const Parcel &) = delete;
    Parcel &operator=(Parcel &&) = delete;
    ~Parcel() { open(); } // also when the queue is dropped without running it

    void operator()()
    {
        open();
        m_function();
    }

private:
    void open() const { (void)m_packed.load(std::memory_order_acquire); }

    Function m_function;
    std::atomic<bool> m_packed {false};
};

} // namespace detail

template<typename T, typename Function>
void postTo(const QPointer<T> &receiver, Function &&function)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, detail::Parcel([receiver, function = std::forward<Function>(function)]() mutable {
            if (receiver)
                function();
        }),
        Qt::QueuedConnection);
}

// Emits `signal` of `sender` (an object of the UI thread) with copies of `args` on the UI thread: at once
// when called there, otherwise in one call queued through postTo that carries the copies, so that every
// receiver reads them on the UI thread (also one connected directly). Nothing is emitted when the sender is
// gone by then.
template<typename T, typename... Params, typename... Args>
void emitOnUiThread(T *sender, void (T::*signal)(Params...), Args &&...args)
{
    if (QThread::currentThread() == sender->thread()) {
        emit(sender->*signal)(std::forward<Args>(args)...);
        return;
    }
    postTo(QPointer<T>(sender),
           [sender, signal, values = std::tuple<std::decay_t<Params>...>(std::forward<Args>(args)...)] {
               std::apply([sender, signal](const auto &...v) { emit(sender->*signal)(v...); }, values);
           });
}

} // namespace kelo
