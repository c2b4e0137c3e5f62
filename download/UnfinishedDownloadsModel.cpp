/*
 * Keeps one row per unfinished download. reload fills the rows from the database, and the event
 * methods then update them, each finding its row by task id. At load, a row's state comes from the
 * record's fileStatus and the TaskQuery callbacks; after that, the events switch it. Speed is
 * measured per row over windows of at least a second. Changes to existing rows are batched: touch
 * widens a dirty range and starts a single-shot timer, and announce emits one dataChanged for that
 * range. Insertions, removals and resets are reported at once, and a removal shifts the pending
 * range to match.
 */
#include "download/UnfinishedDownloadsModel.h"

#include "download/CDbManager.h"
#include "download/DownloadFormat.h"

#include <algorithm>

namespace kelo {

namespace {

// Speed is recomputed only after at least this long, so closely spaced progress reports do not
// swing the figure.
constexpr qint64 kSpeedWindowMs = 1000;

} // namespace

UnfinishedDownloadsModel::UnfinishedDownloadsModel(TaskQuery query, QObject *parent)
    : QAbstractListModel(parent)
    , m_query(std::move(query))
{
    // The first touch starts the timer and later touches leave it running, so rows changed within
    // the same 100 ms share one dataChanged.
    m_batch.setSingleShot(true);
    m_batch.setInterval(kBatchMs);
    connect(&m_batch, &QTimer::timeout, this, &UnfinishedDownloadsModel::announce);
}

int UnfinishedDownloadsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant UnfinishedDownloadsModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes and rows past the end of m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &row = m_rows[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: return QString::fromStdString(row.record.fileName);
    case TaskIdRole: return QString::fromStdString(row.record.uid);
    case StateRole: return QVariant::fromValue(row.state);
    case PercentRole: return row.percent;
    case SizeTextRole:
        // An unknown size (0 or less) shows as "( - )".
        return row.record.totleSize > 0 ? FormatSize(row.record.totleSize) : QStringLiteral("( - )");
    case StatusTextRole: return statusText(row);
    case IconRole: return FileTypeIcon(QString::fromStdString(row.record.fileName));
    default: return {};
    }
}

QString UnfinishedDownloadsModel::statusText(const Row &row)
{
    switch (row.state) {
    case State::Waiting: return tr("等待中");
    case State::Retrying:
    // Retrying and failed rows show their reason as it is; an idle row shows it too, or "paused"
    // when it has none.
    case State::Failed: return row.reason;
    case State::Idle: return row.reason.isEmpty() ? tr("已暂停") : row.reason;
    case State::Running: break;
    }
    const QString speed = FormatSpeed(row.speed);
    // When FormatSpeed gives no text, the status stays empty and the time left is not computed.
    if (speed.isEmpty())
        return QString();
    // Bytes left come from the percentage: a 200000-byte file at 40 % leaves 200000 * 60 / 100 =
    // 120000. An unknown percent (-1) counts as 0, so the whole size is left.
    const std::int64_t left = row.record.totleSize * (100 - std::max(row.percent, 0)) / 100;
    const QString time = FormatTimeLeft(left, row.speed);
    return time.isEmpty() ? speed : speed + QStringLiteral("  ") + time;
}

// The stored share of the file: from the sizes when known, else the stored percentage.
int UnfinishedDownloadsModel::percentOf(const DownTaskRecord &r)
{
    // 50 of 200 bytes gives 25; integer division rounds down, and a negative currSize gives 0.
    if (r.totleSize > 0)
        return std::max(0, int(r.currSize * 100 / r.totleSize));
    return r.down_curr_percent;
}

void UnfinishedDownloadsModel::reload()
{
    beginResetModel();
    m_rows.clear();
    for (const DownTaskRecord &r : CDbManager::instance().GetDownloadingRecords()) {
        Row row;
        row.record = r;
        row.percent = percentOf(r);
        const QString id = QString::fromStdString(r.uid);
        // The checks run in order: failed for good, then waiting in the queue, then held and not
        // idle as Running. Otherwise, including when a callback is missing, the row stays Idle.
        if (r.fileStatus == -1)
            row.state = State::Failed;
        else if (m_query.waiting && m_query.waiting(id))
            row.state = State::Waiting;
        else if (m_query.idle && !m_query.idle(id))
            row.state = State::Running;
        m_rows.push_back(std::move(row));
    }
    // The reset refreshes every row, so any pending batch is dropped.
    m_firstDirty = m_lastDirty = -1;
    endResetModel();
}

UnfinishedDownloadsModel::Row &UnfinishedDownloadsModel::ensureRow(const DownTaskRecord &record)
{
    // An existing row gets only the new record and is queued for the batch; its state, percent and
    // speed are left for the caller. Callers may change the row after touch because announce reads
    // the rows only when the timer fires.
    const int at = rowOf(QString::fromStdString(record.uid));
    if (at >= 0) {
        m_rows[std::size_t(at)].record = record;
        touch(at);
        return m_rows[std::size_t(at)];
    }
    beginInsertRows({}, int(m_rows.size()), int(m_rows.size()));
    Row row;
    row.record = record;
    row.percent = percentOf(record);
    m_rows.push_back(std::move(row));
    endInsertRows();
    // The reference stays valid only until the next insertion or removal in m_rows.
    return m_rows.back();
}

void UnfinishedDownloadsModel::taskStarted(const DownTaskRecord &record)
{
    Row &row = ensureRow(record);
    // A record already marked failed keeps the Failed state. The speed window starts at the
    // record's current size, so the first measurement counts only new bytes.
    row.state = record.fileStatus == -1 ? State::Failed : State::Running;
    row.reason.clear();
    row.percent = percentOf(record);
    row.speed = 0;
    row.window.start();
    row.windowBytes = record.currSize;
}

void UnfinishedDownloadsModel::taskWaiting(const DownTaskRecord &record)
{
    Row &row = ensureRow(record);
    row.state = State::Waiting;
    row.reason.clear();
    row.speed = 0;
}

void UnfinishedDownloadsModel::progress(const QString &taskId, int percent)
{
    const int at = rowOf(taskId);
    if (at < 0)
        return;
    Row &row = m_rows[std::size_t(at)];
    // A negative percent makes the row Idle, unless it failed for good, and clears its speed.
    if (percent < 0) {
        if (row.state != State::Failed)
            row.state = State::Idle;
        row.speed = 0;
    } else {
        // The first progress of a row that is not running makes it Running and starts a fresh
        // window from the bytes this percent implies, so earlier bytes do not count toward speed.
        if (row.state != State::Running) {
            row.state = State::Running;
            row.reason.clear();
            row.window.start();
            row.windowBytes = row.record.totleSize * percent / 100;
        }
        row.percent = percent;
        const std::int64_t bytes = row.record.totleSize * percent / 100;
        // Example: a 100000-byte file going from 10 % to 30 % over 1250 ms gives (30000 − 10000) *
        // 1000 / 1250 = 16000 bytes per second.
        if (row.window.isValid() && row.window.elapsed() >= kSpeedWindowMs) {
            row.speed = double(bytes - row.windowBytes) * 1000.0 / double(row.window.elapsed());
            row.window.start();
            row.windowBytes = bytes;
        }
    }
    touch(at);
}

void UnfinishedDownloadsModel::failed(const QString &taskId, const QString &reason)
{
    const int at = rowOf(taskId);
    if (at < 0)
        return;
    Row &row = m_rows[std::size_t(at)];
    row.reason = reason;
    // A reason alone does not end the task: the row becomes Failed only when its stored copy of
    // the record already has fileStatus -1; otherwise it becomes Idle, so it can be started again.
    row.state = row.record.fileStatus == -1 ? State::Failed : State::Idle;
    row.speed = 0;
    touch(at);
}

void UnfinishedDownloadsModel::retrying(const QString &taskId, int attempt, int delayMs)
{
    const int at = rowOf(taskId);
    if (at < 0)
        return;
    Row &row = m_rows[std::size_t(at)];
    row.state = State::Retrying;
    row.speed = 0;
    // The delay is rounded up to whole seconds: 1500 ms shows 2 and 1 ms shows 1.
    row.reason = tr("网络中断，%1 秒后第 %2 次重试").arg((delayMs + 999) / 1000).arg(attempt);
    touch(at);
}

void UnfinishedDownloadsModel::setState(const QString &taskId, State state)
{
    const int at = rowOf(taskId);
    if (at < 0)
        return;
    m_rows[std::size_t(at)].state = state;
    // A state the user set drops any earlier reason.
    m_rows[std::size_t(at)].reason.clear();
    touch(at);
}

void UnfinishedDownloadsModel::removeTask(const QString &taskId)
{
    const int at = rowOf(taskId);
    if (at < 0)
        return;
    beginRemoveRows({}, at, at);
    m_rows.erase(m_rows.begin() + at);
    endRemoveRows();
    // Rows below it moved up by one; the pending batch follows them.
    if (m_lastDirty >= at)
        --m_lastDirty;
    // With dirty rows 2..5, removing row 3 gives 2..4 and removing row 1 gives 1..4. Removing row
    // 2 from 2..2 leaves 2..1, which the next check clears.
    if (m_firstDirty > at)
        --m_firstDirty;
    if (m_lastDirty < m_firstDirty)
        m_firstDirty = m_lastDirty = -1;
}

void UnfinishedDownloadsModel::touch(int row)
{
    // The first touch sets both ends to row, and later touches only widen the range. Touching 7
    // and then 2 announces rows 2..7, including the unchanged rows between them.
    m_firstDirty = m_firstDirty < 0 ? row : std::min(m_firstDirty, row);
    m_lastDirty = std::max(m_lastDirty, row);
    if (!m_batch.isActive())
        m_batch.start();
}

void UnfinishedDownloadsModel::announce()
{
    if (m_firstDirty < 0)
        return;
    // Clamped to the current last row in case rows were removed since. An empty list gives -1, and
    // nothing is emitted.
    const int last = std::min(m_lastDirty, int(m_rows.size()) - 1);
    const int first = std::exchange(m_firstDirty, -1);
    m_lastDirty = -1;
    if (first <= last)
        emit dataChanged(index(first), index(last));
}

int UnfinishedDownloadsModel::rowOf(const QString &taskId) const
{
    const std::string id = taskId.toStdString();
    // A linear search by uid; the first match wins.
    const auto it = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row &r) { return r.record.uid == id; });
    return it == m_rows.end() ? -1 : int(it - m_rows.begin());
}

QString UnfinishedDownloadsModel::taskId(int row) const
{
    // An out-of-range row gives an empty id here and Idle from state().
    return row >= 0 && row < rowCount() ? QString::fromStdString(m_rows[std::size_t(row)].record.uid) : QString();
}

UnfinishedDownloadsModel::State UnfinishedDownloadsModel::state(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[std::size_t(row)].state : State::Idle;
}

} // namespace kelo
