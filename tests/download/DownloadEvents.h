#pragma once

#include "download/DownloadNotifier.h"

#include <QObject>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <vector>

namespace kelo::testing {

struct DownloadEvent
{
    QString kind; // add, progress, finished, disk, refused, failed, waiting, retrying
    QString id;
    int value = 0;
};

// Everything the class window would receive from the download manager, in the order it arrived.
class DownloadEvents : public QObject
{
public:
    explicit DownloadEvents(DownloadNotifier *n)
    {
        follow(n, &DownloadNotifier::downAddTask, [this](const DownTaskRecord &r) {
            events.push_back({"add", QString::fromStdString(r.uid), 0});
        });
        follow(n, &DownloadNotifier::downProgress, [this](const QString &id, int p) {
            events.push_back({"progress", id, p});
        });
        follow(n, &DownloadNotifier::downFinished, [this](const QString &id, int c) {
            events.push_back({"finished", id, c});
        });
        follow(n, &DownloadNotifier::diskSpaceLow, [this] { events.push_back({"disk", {}, 0}); });
        follow(n, &DownloadNotifier::downRefused, [this](const QString &id) {
            events.push_back({"refused", id, 0});
        });
        follow(n, &DownloadNotifier::downFailed, [this](const QString &id, const QString &reason) {
            events.push_back({"failed", id, 0});
            reasons.push_back(reason);
        });
        follow(n, &DownloadNotifier::downWaiting, [this](const DownTaskRecord &r) {
            events.push_back({"waiting", QString::fromStdString(r.uid), 0});
        });
        follow(n, &DownloadNotifier::downRetrying, [this](const QString &id, int attempt, int) {
            events.push_back({"retrying", id, attempt});
        });
    }
    int count(const QString &kind, const QString &id, int value) const
    {
        return int(std::count_if(events.begin(), events.end(), [&](const DownloadEvent &e) {
            return e.kind == kind && e.id == id && e.value == value;
        }));
    }
    bool has(const QString &kind, const QString &id) const
    {
        return std::any_of(events.begin(), events.end(),
                           [&](const DownloadEvent &e) { return e.kind == kind && e.id == id; });
    }
    std::vector<int> progress(const QString &id) const
    {
        std::vector<int> out;
        for (const DownloadEvent &e : events) {
            if (e.kind == "progress" && e.id == id)
                out.push_back(e.value);
        }
        return out;
    }
    // The ids of the events of one kind, in order.
    QStringList ids(const QString &kind) const
    {
        QStringList out;
        for (const DownloadEvent &e : events) {
            if (e.kind == kind)
                out << e.id;
        }
        return out;
    }
    std::vector<DownloadEvent> events;
    QStringList reasons;
    int offUiThread = 0; // events that reached a receiver on another thread than the UI thread

private:
    // Connected directly, as a receiver that relies on running on the UI thread: every event must arrive
    // there.
    template<typename Signal, typename Receive>
    void follow(DownloadNotifier *n, Signal signal, Receive receive)
    {
        connect(
            n, signal, this,
            [this, receive](const auto &...args) {
                if (QThread::currentThread() != thread()) {
                    ++offUiThread;
                    return;
                }
                receive(args...);
            },
            Qt::DirectConnection);
    }
};

} // namespace kelo::testing
