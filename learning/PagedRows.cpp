/*
 * Manages a QListWidget of row widgets whose last row may be a "load more" button row, recognised
 * only by its object name. insertRow keeps new rows above that row, hideMore hides it rather than
 * removing it, and the Tab order keeps the button after the inserted controls.
 */
#include "learning/PagedRows.h"

#include "platform/ui/Skin.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace kelo::learning {

void PagedRows::addMoreRow(const QString &buttonName, std::function<void()> onClick)
{
    auto *row = new QWidget;
    row->setObjectName(m_moreRowName);
    auto *layout = new QHBoxLayout(row);
    auto *more = new QPushButton(QCoreApplication::translate("PagedRows", "加载更多"));
    more->setObjectName(buttonName);
    more->setFixedWidth(64);
    more->setCursor(Qt::PointingHandCursor);
    ui::skin::setStyleSheet(more, QStringLiteral("QPushButton { border: none; color: @textMuted; }"
                                       "QPushButton:hover, QPushButton:pressed { color: @accent; }"));
    layout->addStretch(1);
    layout->addWidget(more);
    layout->addStretch(1);
    // The row is the connection's context, so the callback is dropped when the row widget is
    // destroyed.
    QObject::connect(more, &QPushButton::clicked, row, std::move(onClick));
    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(0, 40));
    m_list->addItem(item);
    m_list->setItemWidget(item, row);
}

void PagedRows::hideMore()
{
    // Hidden, not removed: lastRowIsMore stays true, so later rows still go above it, while
    // moreShown reports false.
    if (lastRowIsMore())
        m_list->setRowHidden(m_list->count() - 1, true);
}

bool PagedRows::lastRowIsMore() const
{
    const int count = m_list->count();
    const QWidget *last = count > 0 ? m_list->itemWidget(m_list->item(count - 1)) : nullptr;
    return last && last->objectName() == m_moreRowName;
}

bool PagedRows::moreShown() const
{
    return lastRowIsMore() && !m_list->isRowHidden(m_list->count() - 1);
}

void PagedRows::insertRow(QWidget *row, int height)
{
    auto *item = new QListWidgetItem;
    item->setSizeHint(QSize(0, height));
    const bool beforeMore = lastRowIsMore();
    // With five items and the more row last, the new item goes to index 4 and the more row moves
    // to 5; without it, the item is appended at index 5.
    m_list->insertItem(beforeMore ? m_list->count() - 1 : m_list->count(), item);
    m_list->setItemWidget(item, row);
    if (beforeMore)
        keepMoreLast(row);
}

// The "load more" button stays the last Tab stop of the list, after the rows inserted above it.
void PagedRows::keepMoreLast(QWidget *row)
{
    // Only called when the last row is the more row, so that item exists; the button is the first
    // QPushButton found under it.
    auto *more = m_list->itemWidget(m_list->item(m_list->count() - 1))->findChild<QPushButton *>();
    QWidget *last = nullptr;
    // Keeps the last Tab-focusable descendant in findChildren order; a row with none leaves the
    // Tab order untouched.
    for (QWidget *control : row->findChildren<QWidget *>()) {
        if (control->focusPolicy() & Qt::TabFocus)
            last = control;
    }
    if (more && last)
        QWidget::setTabOrder(last, more);
}

QWidget *messagePanel(const QString &name, const QString &picture, const QString &text)
{
    auto *panel = new QWidget;
    panel->setObjectName(name);
    auto *column = new QVBoxLayout(panel);
    auto *image = new QLabel;
    image->setPixmap(ui::skin::pixmap(picture));
    auto *label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    column->addStretch(1);
    column->addWidget(image, 0, Qt::AlignHCenter);
    column->addWidget(label);
    column->addStretch(1);
    return panel;
}

} // namespace kelo::learning
