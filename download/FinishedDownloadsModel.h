#pragma once

#include "download/DownTaskRecord.h"

#include <QAbstractListModel>

#include <vector>

namespace kelo {

// The finished downloads, newest first, read from the user's database twelve at a time (hasMore() while the
// last page came back full; the next page comes when the user asks, loadMore(), never by itself as a view's
// fetchMore would), or the finished downloads whose name holds a search text. Search results come in chunks
// as the view scrolls to them (fetchMore), so a keystroke that matches every row reads only the first chunk.
// Widget-free.
class FinishedDownloadsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // The first three roles are the unfinished list's too (one delegate paints both).
    enum Role {
        TaskIdRole = Qt::UserRole + 1,
        IconRole,
        SizeTextRole,
        FilePathRole,
        FolderRole,
        TimeRole,
    };
    static constexpr int kPageSize = 12;
    static constexpr int kSearchChunk = 50;

    explicit FinishedDownloadsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    bool hasMore() const;
    void loadMore();

    // The first page again (and the end of any search).
    void reload();
    // Shows the finished downloads whose name holds `text` ("%" and "_" keep their LIKE meaning); an empty
    // text, or one that finds nothing, shows the paged list again.
    void setSearchText(const QString &text);
    bool searching() const { return m_searching; }

    // A task that has just finished goes to the top of the list.
    void addFinished(const DownTaskRecord &record);
    // The task's row leaves the list and the search results.
    void removeTask(const QString &taskId);
    int rowOf(const QString &taskId) const; // -1 when not shown
    DownTaskRecord record(int row) const;

private:
    // Appends to the shown `rows` those of `more` not shown yet.
    void appendUnshown(std::vector<DownTaskRecord> &rows, std::vector<DownTaskRecord> more);
    const std::vector<DownTaskRecord> &shown() const { return m_searching ? m_results : m_pages; }

    std::vector<DownTaskRecord> m_pages;
    std::vector<DownTaskRecord> m_results;
    std::string m_searchText;
    bool m_moreResults = false;
    int m_page = 0;
    bool m_more = false;
    bool m_searching = false;
};

} // namespace kelo
