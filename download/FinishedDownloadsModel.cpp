/*
 * Lists finished download records for a view from one of two vectors. m_pages is filled page by
 * page from GetDownloadedRecords through loadMore. m_results is filled chunk by chunk from
 * SearchDownloadedRecords through fetchMore. shown() returns m_results while m_searching and
 * m_pages otherwise; rowCount, data, rowOf and record all read through it, so every change of
 * m_searching is wrapped in a model reset. addFinished and removeTask update the vectors as tasks
 * finish or are removed, and appendUnshown skips ids already shown.
 */
#include "download/FinishedDownloadsModel.h"

#include "download/CDbManager.h"
#include "download/DownloadFormat.h"

#include <QFileInfo>

#include <algorithm>

namespace kelo {

FinishedDownloadsModel::FinishedDownloadsModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int FinishedDownloadsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(shown().size());
}

QVariant FinishedDownloadsModel::data(const QModelIndex &index, int role) const
{
    // Invalid indexes and rows outside rowCount() get an empty QVariant.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const DownTaskRecord &r = shown()[std::size_t(index.row())];
    const QString path = QString::fromStdString(r.filePath);
    switch (role) {
    case Qt::DisplayRole:
    // The tooltip repeats the display name.
    case Qt::ToolTipRole: return QString::fromStdString(r.fileName);
    case TaskIdRole: return QString::fromStdString(r.uid);
    case FilePathRole: return path;
    case FolderRole: return QFileInfo(path).absolutePath();
    // The size shown is totleSize, not currSize.
    case SizeTextRole: return FormatSize(r.totleSize);
    case TimeRole: return QString::fromStdString(r.fileTime);
    case IconRole: return FileTypeIcon(QString::fromStdString(r.fileName));
    default: return {};
    }
}

bool FinishedDownloadsModel::hasMore() const
{
    // Paging is paused while a search is shown.
    return !m_searching && m_more;
}

// A page that comes back full may have a next one; one that comes back short ends the list.
void FinishedDownloadsModel::loadMore()
{
    if (!hasMore())
        return;
    std::vector<DownTaskRecord> page = CDbManager::instance().GetDownloadedRecords(m_page, kPageSize);
    // The page number advances even for a short page. With 30 finished tasks, pages of 12, 12 and
    // 6 come back and the third ends the list. With exactly 24, a third read that returns nothing
    // ends it.
    ++m_page;
    m_more = int(page.size()) == kPageSize;
    appendUnshown(m_pages, std::move(page));
}

// Rows already shown (a task that finished meanwhile moved the offsets) are skipped.
void FinishedDownloadsModel::appendUnshown(std::vector<DownTaskRecord> &rows, std::vector<DownTaskRecord> more)
{
    // rowOf searches shown(). That is m_pages for loadMore, which runs only when not searching,
    // and m_results for fetchMore, which runs only while searching, so the check always matches
    // the vector being appended to.
    std::erase_if(more, [this](const DownTaskRecord &r) { return rowOf(QString::fromStdString(r.uid)) >= 0; });
    if (more.empty())
        return;
    // Row numbers count from the end of `rows`, so this is correct only while `rows` is the shown
    // vector.
    beginInsertRows({}, int(rows.size()), int(rows.size() + more.size()) - 1);
    rows.insert(rows.end(), more.begin(), more.end());
    endInsertRows();
}

void FinishedDownloadsModel::reload()
{
    // m_searchText is left as it is; it is read only while searching, which ends here.
    beginResetModel();
    m_pages.clear();
    m_results.clear();
    m_searching = false;
    m_page = 0;
    m_more = true;
    endResetModel();
    // The first page is read after the reset, so it reaches the view as an insertion.
    loadMore();
}

void FinishedDownloadsModel::setSearchText(const QString &text)
{
    m_searchText = text.toStdString();
    std::vector<DownTaskRecord> results;
    if (!text.isEmpty())
        results = CDbManager::instance().SearchDownloadedRecords(m_searchText, 0, kSearchChunk);
    beginResetModel();
    // A full chunk of 50 means more may follow. An empty text, or one that finds nothing, leaves
    // m_results empty, so m_searching becomes false and the paged rows show again.
    m_moreResults = int(results.size()) == kSearchChunk;
    m_results = std::move(results);
    m_searching = !m_results.empty();
    endResetModel();
}

bool FinishedDownloadsModel::canFetchMore(const QModelIndex &parent) const
{
    // A view asks this while scrolling. It is false outside a search, so the paged list grows only
    // through loadMore.
    return !parent.isValid() && m_searching && m_moreResults;
}

// The next chunk of search results.
void FinishedDownloadsModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    std::vector<DownTaskRecord> chunk =
        CDbManager::instance().SearchDownloadedRecords(m_searchText, int(m_results.size()), kSearchChunk);
    m_moreResults = int(chunk.size()) == kSearchChunk;
    appendUnshown(m_results, std::move(chunk));
}

void FinishedDownloadsModel::addFinished(const DownTaskRecord &record)
{
    // Any earlier row of this task is removed first, so the task is never listed twice.
    removeTask(QString::fromStdString(record.uid));
    if (m_searching) {
        // While searching, m_pages is not shown, so the insert sends no row signals.
        m_pages.insert(m_pages.begin(), record); // shown when the search ends
        return;
    }
    // New rows go to row 0, keeping the list newest first.
    beginInsertRows({}, 0, 0);
    m_pages.insert(m_pages.begin(), record);
    endInsertRows();
}

void FinishedDownloadsModel::removeTask(const QString &taskId)
{
    const std::string id = taskId.toStdString();
    const auto same = [&](const DownTaskRecord &r) { return r.uid == id; };
    for (std::vector<DownTaskRecord> *rows : {&m_pages, &m_results}) {
        const auto it = std::find_if(rows->begin(), rows->end(), same);
        if (it == rows->end())
            continue;
        // Only the vector being shown gets row-removal signals; the other one changes silently.
        const bool visible = rows == &shown();
        const int row = int(it - rows->begin());
        if (visible)
            beginRemoveRows({}, row, row);
        rows->erase(it);
        if (visible)
            endRemoveRows();
    }
    // Removing the last search result ends the search. shown() then switches to m_pages, which
    // needs a reset.
    if (m_searching && m_results.empty()) {
        beginResetModel();
        m_searching = false;
        endResetModel();
    }
}

int FinishedDownloadsModel::rowOf(const QString &taskId) const
{
    const std::string id = taskId.toStdString();
    const auto &rows = shown();
    const auto it = std::find_if(rows.begin(), rows.end(), [&](const DownTaskRecord &r) { return r.uid == id; });
    return it == rows.end() ? -1 : int(it - rows.begin());
}

DownTaskRecord FinishedDownloadsModel::record(int row) const
{
    // A row out of range gives a default record with an empty uid.
    return row >= 0 && row < rowCount() ? shown()[std::size_t(row)] : DownTaskRecord();
}

} // namespace kelo
