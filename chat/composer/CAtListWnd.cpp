/*
 * Builds and drives the @-picker pop-up, a borderless tool-tip window holding one QListWidget that
 * never takes focus. fill rebuilds the rows from filterCandidates and keeps the shown candidates
 * in m_shown, in the same order as the list's rows, so a row index finds the candidate both for a
 * click and for selected(). showAt sizes the window to the rows and places it, and the owning
 * input box steps the selection through moveSelection.
 */
#include "chat/composer/CAtListWnd.h"

#include "platform/ui/SkinPalette.h"

#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace kelo::chat {

// The tool-tip window type, WindowDoesNotAcceptFocus and WA_ShowWithoutActivating together keep
// activation and the keyboard in the input box while the list is showing.
CAtListWnd::CAtListWnd(QWidget *parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("Chart_AT_Wnd"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("at_list"));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui::skin::setStyleSheet(m_list, QStringLiteral("QListWidget { border: 1px solid @borderCool; background: @base; }"
                                         "QListWidget::item { padding-left: 8px; color: @textStrong; background: @base; }"
                                         "QListWidget::item:selected { padding-left: 8px; background: @accentTint; }"));
    column->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // The row indexes m_shown directly because fill adds exactly one item per candidate, in
        // order.
        const int row = m_list->row(item);
        hide();
        emit chosen(m_shown.at(std::size_t(row)));
    });
}

bool CAtListWnd::fill(const std::vector<MentionCandidate> &all, const QString &filter)
{
    m_list->clear();
    m_shown = filterCandidates(all, filter);
    for (const MentionCandidate &c : m_shown) {
        auto *item = new QListWidgetItem(c.name, m_list); // a peer's name: an item shows it as plain text
        item->setData(Qt::UserRole, QString::fromStdString(c.account));
        item->setSizeHint(QSize(kWidth, kRowHeight));
    }
    if (!m_shown.empty())
        m_list->setCurrentRow(0);
    return !m_shown.empty();
}

void CAtListWnd::showAt(const QPoint &global)
{
    if (m_shown.empty()) {
        hide();
        return;
    }
    // Two pixels over the rows leave room for the 1-pixel border above and below; three candidates
    // give a 160 x 92 window.
    setFixedSize(kWidth, kRowHeight * int(m_shown.size()) + 2);
    move(global);
    show();
    raise();
}

int CAtListWnd::rows() const { return m_list->count(); }

void CAtListWnd::moveSelection(int step)
{
    // The selection stops at the ends rather than wrapping: row 0 with step -1 stays on 0, and the
    // last row with step +1 stays last.
    const int row = std::clamp(m_list->currentRow() + step, 0, m_list->count() - 1);
    m_list->setCurrentRow(row);
}

std::optional<MentionCandidate> CAtListWnd::selected() const
{
    const int row = m_list->currentRow();
    // No current row, as after a fill that matched nothing, yields no candidate.
    if (row < 0 || row >= int(m_shown.size()))
        return std::nullopt;
    return m_shown[std::size_t(row)];
}

} // namespace kelo::chat
