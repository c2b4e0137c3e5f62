#pragma once

#include "download/DownTaskRecord.h"

#include <QAbstractListModel>
#include <QElapsedTimer>
#include <QTimer>

#include <functional>
#include <vector>

namespace kelo {

// The unfinished downloads with their progress, speed, time left and state, kept current by the download
// manager's events. Progress is coalesced: changed rows are announced together at most every 100 ms.
// Widget-free.
class UnfinishedDownloadsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum class State {
        Idle, // not transferring: "开始下载"
        Running, // "暂停下载"
        Waiting, // in the queue: "等待中", "暂停下载"
        Retrying, // a network failure, tried again soon
        Failed, // the task failed for good (fileStatus -1): only "重新下载"
    };
    Q_ENUM(State)
    // The first three roles are the finished list's too (one delegate paints both).
    enum Role {
        TaskIdRole = Qt::UserRole + 1,
        IconRole,
        SizeTextRole,
        StateRole = Qt::UserRole + 10,
        PercentRole, // -1 while unknown
        StatusTextRole, // speed and time left, "等待中", or why it failed
    };
    static constexpr int kBatchMs = 100;

    // Tells whether the manager holds a task (to choose between start and pause) and whether it waits.
    struct TaskQuery
    {
        std::function<bool(const QString &)> idle;
        std::function<bool(const QString &)> waiting;
    };

    explicit UnfinishedDownloadsModel(TaskQuery query, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Every unfinished task of the user's database.
    void reload();

    // The manager's events.
    void taskStarted(const DownTaskRecord &record);
    void taskWaiting(const DownTaskRecord &record);
    void progress(const QString &taskId, int percent);
    void failed(const QString &taskId, const QString &reason);
    void retrying(const QString &taskId, int attempt, int delayMs);
    void removeTask(const QString &taskId);
    // What the user did to a row, before the manager answers.
    void setState(const QString &taskId, State state);

    int rowOf(const QString &taskId) const; // -1 when not shown
    QString taskId(int row) const;
    State state(int row) const;

private:
    struct Row
    {
        DownTaskRecord record;
        State state = State::Idle;
        int percent = -1;
        QString reason;
        double speed = 0; // bytes per second
        QElapsedTimer window; // speed: bytes counted since
        std::int64_t windowBytes = 0;
    };

    Row &ensureRow(const DownTaskRecord &record);
    static int percentOf(const DownTaskRecord &record);
    static QString statusText(const Row &row);
    void touch(int row); // announced with the next batch
    void announce();

    TaskQuery m_query;
    std::vector<Row> m_rows;
    QTimer m_batch;
    int m_firstDirty = -1;
    int m_lastDirty = -1;
};

} // namespace kelo
