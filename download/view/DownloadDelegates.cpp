/*
 * Paints each row of a finished or unfinished downloads list from the model's roles: the file-type
 * picture and name, the columns of its kind, then a run of green action links in the last column.
 * Every column position comes from columns(), with fixed widths taken from the right and the first
 * column taking what is left. The same link layout from actionRect is used for painting, for mouse
 * hit tests, for tooltips and for the keyboard focus mark, so all four stay in step. A left click
 * on a link or a keyboard activation emits actionClicked with the row's task id role.
 */
#include "download/view/DownloadDelegates.h"

#include "download/FinishedDownloadsModel.h"
#include "download/UnfinishedDownloadsModel.h"
#include "platform/ui/Skin.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace kelo {

namespace {

// The picture is drawn at left+12 and is 16 wide, so it ends at 28 and the name starts 8 px after
// it.
constexpr int kIconSpace = 36; // the file-type picture, 16 wide, in front of the name
// Added after each link's measured text width in actionRect, so neighbouring links never touch.
constexpr int kLinkGap = 10;
// The bar's width is 100 px, so its filled length in pixels equals the percent.
constexpr int kBarWidth = 100;
constexpr int kBarHeight = 4;

using State = UnfinishedDownloadsModel::State;

// Shared by paintActions and actionRect so the measured link widths match the drawn text; with
// different fonts the clicks would land beside the links.
QFont linkFont()
{
    return ui::skin::font(1);
}

} // namespace

DownloadDelegate::DownloadDelegate(Kind kind, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_kind(kind)
{
}

QList<DownloadDelegate::Column> DownloadDelegate::columns(Kind kind)
{
    if (kind == Kind::Finished)
        return {{tr("文件名称"), 0}, {tr("大小"), 128}, {tr("下载时间"), 135}, {tr("操作"), 200}};
    return {{tr("文件名称"), 0}, {tr("进度"), 240}, {tr("大小"), 144}, {tr("操作"), 140}};
}

QString DownloadDelegate::actionText(DownAction action)
{
    switch (action) {
    case DownAction::OpenFile: return tr("打开文件");
    case DownAction::OpenFolder: return tr("打开位置");
    // Both delete actions show the same text; None falls through to an empty string.
    case DownAction::DeleteFinished:
    case DownAction::DeleteTask: return tr("删除文件");
    case DownAction::Start: return tr("开始下载");
    case DownAction::Pause: return tr("暂停下载");
    case DownAction::Retry: return tr("重新下载");
    case DownAction::None: break;
    }
    return QString();
}

// Finished rows: open, folder, delete. Unfinished rows: one of start, pause and retry, then delete.
QList<DownAction> DownloadDelegate::actionsOf(const QModelIndex &index) const
{
    if (m_kind == Kind::Finished)
        return {DownAction::OpenFile, DownAction::OpenFolder, DownAction::DeleteFinished};
    // The state role decides the first link; Idle, and any state not listed, gets Start.
    switch (index.data(UnfinishedDownloadsModel::StateRole).value<State>()) {
    case State::Failed: return {DownAction::Retry, DownAction::DeleteTask};
    case State::Running:
    case State::Waiting:
    case State::Retrying: return {DownAction::Pause, DownAction::DeleteTask};
    case State::Idle: break;
    }
    return {DownAction::Start, DownAction::DeleteTask};
}

QRect DownloadDelegate::columnRect(const QRect &row, int column) const
{
    const QList<Column> cols = columns(m_kind);
    // QRect::right() is left+width-1, so +1 gives the exclusive right edge. Example, finished row
    // at x 0, width 800: column 1 gives 800-200-135 = 465 and spans 337..464; column 0 gives
    // 800-200-135-128 = 337 wide.
    int right = row.right() + 1;
    for (int i = int(cols.size()) - 1; i > column; --i)
        right -= cols[i].width;
    const int width = column == 0 ? right - row.left() : cols[column].width;
    return QRect(right - width, row.top(), width, row.height());
}

QRect DownloadDelegate::actionRect(const QModelIndex &index, const QRect &row, DownAction action) const
{
    // Column 3 holds the actions in both kinds.
    const QRect column = columnRect(row, 3);
    const QFontMetrics metrics(linkFont());
    int x = column.left();
    // Links are laid out left to right in actionsOf order, each vertically centred at the font's
    // height; an action the row doesn't offer gets an empty rectangle.
    for (const DownAction a : actionsOf(index)) {
        const int width = metrics.horizontalAdvance(actionText(a));
        if (a == action)
            return QRect(x, row.center().y() - metrics.height() / 2, width, metrics.height());
        x += width + kLinkGap;
    }
    return QRect();
}

DownAction DownloadDelegate::actionAt(const QModelIndex &index, const QRect &row, const QPoint &pos) const
{
    for (const DownAction a : actionsOf(index)) {
        // The hit area grows 3 px to each side and 6 px up and down; 3+3 stays under the 10 px
        // gap, so neighbouring hit areas don't overlap.
        if (actionRect(index, row, a).adjusted(-3, -6, 3, 6).contains(pos))
            return a;
    }
    return DownAction::None;
}

QSize DownloadDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Every row has the same fixed height whatever the index, and takes the view's width.
    return QSize(option.rect.width(), kRowHeight);
}

void DownloadDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Save and restore bracket the row's painting; the focus mark is drawn afterwards on the
    // restored painter.
    painter->save();
    const QRect row = option.rect;
    // Selection wins over hover; neither is filled otherwise.
    if (option.state & QStyle::State_Selected)
        painter->fillRect(row, ui::skin::role(u"accentSoft"));
    else if (option.state & QStyle::State_MouseOver)
        painter->fillRect(row, ui::skin::role(u"accentFaint"));
    painter->setPen(ui::skin::role(u"line"));
    painter->drawLine(row.bottomLeft(), row.bottomRight());

    // The device pixel ratio is passed so the picture is sharp on high-DPI screens; a null pixmap
    // is skipped.
    const QPixmap icon = ui::skin::pixmap(index.data(FinishedDownloadsModel::IconRole).toString(),
                                          painter->device()->devicePixelRatioF());
    if (!icon.isNull())
        painter->drawPixmap(QRect(row.left() + 12, row.center().y() - 10, 16, 20), icon);
    painter->setFont(ui::skin::font(2));
    painter->setPen(QColor(ui::skin::color::text()));
    // Middle elision keeps both the start of the name and its extension visible.
    const QRect name = columnRect(row, 0).adjusted(kIconSpace, 0, -10, 0);
    painter->drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(index.data().toString(), Qt::ElideMiddle, name.width()));
    if (m_kind == Kind::Finished)
        paintFinished(painter, row, index);
    else
        paintUnfinished(painter, row, index);
    paintActions(painter, row, index);
    painter->restore();
    if (option.state & QStyle::State_HasFocus) {
        // Before takeKeys no action is marked, so the mark goes around the whole row; otherwise it
        // goes around the marked link.
        const int action = m_keys ? m_keys->marked(index) : -1;
        ui::drawFocusMark(*painter, action >= 0 ? actionRect(index, row, DownAction(action)) : row);
    }
}

void DownloadDelegate::paintFinished(QPainter *painter, const QRect &row, const QModelIndex &index) const
{
    painter->setFont(ui::skin::font(1));
    painter->setPen(QColor(ui::skin::color::grey()));
    painter->drawText(columnRect(row, 1), Qt::AlignVCenter | Qt::AlignLeft,
                      index.data(FinishedDownloadsModel::SizeTextRole).toString());
    painter->drawText(columnRect(row, 2), Qt::AlignVCenter | Qt::AlignLeft,
                      index.data(FinishedDownloadsModel::TimeRole).toString());
}

// The bar and its percentage on the upper half of the column, the status (speed and time left, waiting, why
// it failed) below.
void DownloadDelegate::paintUnfinished(QPainter *painter, const QRect &row, const QModelIndex &index) const
{
    const QRect column = columnRect(row, 1);
    const int percent = index.data(UnfinishedDownloadsModel::PercentRole).toInt();
    painter->setFont(ui::skin::font(0));
    painter->setPen(QColor(ui::skin::color::grey()));
    // A negative percent skips the bar and its number, leaving only the status line.
    if (percent >= 0) {
        const QRect bar(column.left(), row.top() + 12, kBarWidth, kBarHeight);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(ui::skin::role(u"trackCool"));
        painter->drawRoundedRect(bar, 2, 2);
        painter->setBrush(QColor(ui::skin::color::green()));
        // Percent is clamped to 100 for the fill only, so 37 fills 37 px while a value over 100
        // fills the bar and still prints as given.
        painter->drawRoundedRect(QRect(bar.topLeft(), QSize(bar.width() * std::min(percent, 100) / 100, bar.height())),
                                 2, 2);
        painter->setPen(QColor(ui::skin::color::grey()));
        painter->drawText(QRect(bar.right() + 8, row.top() + 4, 40, 20), Qt::AlignVCenter | Qt::AlignLeft,
                          QStringLiteral("%1%").arg(percent));
    }
    const State state = index.data(UnfinishedDownloadsModel::StateRole).value<State>();
    // Failed and retrying statuses turn the error colour; other states keep the grey set above.
    if (state == State::Failed || state == State::Retrying)
        painter->setPen(ui::skin::role(u"error"));
    // The status line sits at 20..36 in the 40-high row, under the bar at 12..16, and is elided at
    // the right to fit.
    const QRect status(column.left(), row.top() + 20, column.width() - 8, 16);
    painter->drawText(status, Qt::AlignVCenter | Qt::AlignLeft,
                      painter->fontMetrics().elidedText(
                          index.data(UnfinishedDownloadsModel::StatusTextRole).toString(), Qt::ElideRight,
                          status.width()));
    painter->setFont(ui::skin::font(1));
    painter->setPen(QColor(ui::skin::color::grey()));
    painter->drawText(columnRect(row, 2), Qt::AlignVCenter | Qt::AlignLeft,
                      index.data(UnfinishedDownloadsModel::SizeTextRole).toString());
}

void DownloadDelegate::paintActions(QPainter *painter, const QRect &row, const QModelIndex &index) const
{
    painter->setFont(linkFont());
    painter->setPen(QColor(ui::skin::color::green()));
    for (const DownAction a : actionsOf(index))
        painter->drawText(actionRect(index, row, a), Qt::AlignCenter, actionText(a));
}

void DownloadDelegate::takeKeys(QAbstractItemView *view)
{
    // RowActionKeys works on ints, so the row's actions are passed as their enum values and turned
    // back into DownAction when one is worked.
    const auto offered = [this](const QModelIndex &index) {
        QList<int> actions;
        for (const DownAction a : actionsOf(index))
            actions << int(a);
        return actions;
    };
    m_keys = new ui::RowActionKeys(view, offered, [this](const QModelIndex &index, int action) {
        // Keyboard activation emits the same signal as a click, with the task id read through the
        // same role for both kinds.
        emit actionClicked(index.data(FinishedDownloadsModel::TaskIdRole).toString(), DownAction(action));
    });
}

bool DownloadDelegate::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Only a left-button release on a link is taken and stops further handling; anything else
        // goes to the base class.
        const DownAction action = mouse->button() == Qt::LeftButton
            ? actionAt(index, option.rect, mouse->position().toPoint())
            : DownAction::None;
        if (action != DownAction::None) {
            emit actionClicked(index.data(FinishedDownloadsModel::TaskIdRole).toString(), action);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool DownloadDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                 const QModelIndex &index)
{
    // Over a link the tooltip shows its text; elsewhere the base class handles the help event.
    const DownAction action = actionAt(index, option.rect, event->pos());
    if (action == DownAction::None)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QToolTip::showText(event->globalPos(), actionText(action), view);
    return true;
}

} // namespace kelo
