#pragma once

#include "download/DownTaskRecord.h"

#include <QObject>
#include <QString>

namespace kelo {

// The download events the class window receives (it forwards them to the course list and the downloads view).
// Sent from worker threads with kelo::emitOnUiThread: each is emitted on the UI thread with copies of its values,
// so every receiver runs there, also one connected directly.
class DownloadNotifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

signals:
    void downAddTask(const kelo::DownTaskRecord &record); // a task starts
    void downProgress(const QString &taskId, int percent); // 0..100, or -1: paused, failed or not running
    void downFinished(const QString &taskId, int code); // 0: the file is complete, 101: the task was stopped
    void diskSpaceLow(); // not enough free space for a first download
    void downRefused(const QString &taskId); // the task was not started (nothing else is sent)
    // the task stopped on an error the user should see (such as a file that cannot be written); a downProgress
    // of -1 follows
    void downFailed(const QString &taskId, const QString &reason);
    // the task waits for a free transfer (the queue is full); downAddTask follows when it starts
    void downWaiting(const kelo::DownTaskRecord &record);
    // the transfer failed for a network reason and is tried again after delayMs (attempt counts from 1)
    void downRetrying(const QString &taskId, int attempt, int delayMs);
    // how many tasks transfer now (the queue's running ones, paused ones not counted)
    void runningCountChanged(int count);
};

} // namespace kelo
