#pragma once

#include "platform/ui/KeyboardReach.h"

#include <QStyledItemDelegate>

namespace kelo {

// What a click on a downloads row asks for.
enum class DownAction {
    None,
    OpenFile, // "打开文件"
    OpenFolder, // "打开位置"
    DeleteFinished, // "删除文件" of a finished row
    Start, // "开始下载"
    Pause, // "暂停下载"
    Retry, // "重新下载"
    DeleteTask, // "删除文件" of an unfinished row
};

// The painting of the downloads rows (40 high): columns, texts and the action links drawn in place, so a
// list of thousands of rows has no widget per row. A click on an action link emits actionClicked with the
// row's task id (never its row number, which may change before the action is carried out). From the keyboard
// (`takeKeys`) Left and Right go from link to link of the current row, Enter or Space work the marked one.
class DownloadDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    enum class Kind { Finished, Unfinished };
    static constexpr int kRowHeight = 40;

    explicit DownloadDelegate(Kind kind, QObject *parent = nullptr);

    // The header texts and widths of the columns (0 for the first, which takes the rest).
    struct Column
    {
        QString title;
        int width;
    };
    static QList<Column> columns(Kind kind);

    // Where an action's link is drawn in a row; empty when the row does not show it.
    QRect actionRect(const QModelIndex &index, const QRect &row, DownAction action) const;
    DownAction actionAt(const QModelIndex &index, const QRect &row, const QPoint &pos) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    static QString actionText(DownAction action);
    // Lets the keyboard work the links of `view`'s rows (the view this delegate paints).
    void takeKeys(QAbstractItemView *view);

signals:
    void actionClicked(const QString &taskId, kelo::DownAction action);

private:
    QList<DownAction> actionsOf(const QModelIndex &index) const;
    QRect columnRect(const QRect &row, int column) const;
    void paintFinished(QPainter *painter, const QRect &row, const QModelIndex &index) const;
    void paintUnfinished(QPainter *painter, const QRect &row, const QModelIndex &index) const;
    void paintActions(QPainter *painter, const QRect &row, const QModelIndex &index) const;

    Kind m_kind;
    ui::RowActionKeys *m_keys = nullptr;
};

} // namespace kelo
