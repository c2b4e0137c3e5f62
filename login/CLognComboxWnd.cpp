/*
 * A skinned popup that lists saved accounts under an anchor widget and reports which one the user
 * picks or deletes. The constructor keeps its own copy of the accounts and makes the window a
 * popup that deletes itself when closed. placeUnder sizes and places it from the static placement
 * math. The initWindow override adds a row per account from the "Login_Users_Item" layout and tags
 * each row with its index. The window filters the events of its own rows: hovering recolours the
 * name, and a left click emits accountChosen and closes. Each row's delete button emits
 * accountDeleted and closes.
 */
#include "login/CLognComboxWnd.h"

#include "platform/ui/SkinImage.h"
#include "platform/ui/SkinPalette.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

namespace {

// A dynamic property that holds the row's index into m_accounts; eventFilter treats only objects
// that carry it as rows.
constexpr const char *rowProperty = "_login_row";

// The name on the green of a row under the mouse, else in the scheme's text colour.
void setNameColour(QWidget *row, bool hot)
{
    // Rows without a "user_name" label are left as they are. The hot colour is nameHot written as
    // "#rrggbb" (QColor::name() drops the alpha); otherwise the sheet uses the skin's "@text"
    // token.
    if (auto *name = row->findChild<QLabel *>(QStringLiteral("user_name")))
        kelo::ui::skin::setStyleSheet(name, hot ? QStringLiteral("color: %1; background: transparent;")
                                                      .arg(QColor::fromRgba(CLognComboxWnd::nameHot).name())
                                                : QStringLiteral("color: @text; background: transparent;"));
}

} // namespace

CLognComboxWnd::CLognComboxWnd(QList<kelo::SavedAccount> accounts, QWidget *owner)
    : SkinWindow(owner)
    , m_accounts(std::move(accounts))
{
    // Every close() below frees the window, so a receiver of its signals must not keep the pointer
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setKind(Kind::Popup);
}

int CLognComboxWnd::heightFor(int accounts)
{
    // For example, 3 accounts give 30 * 3 + 6 = 96 pixels, and an empty list gives 150 + 6 = 156.
    return (accounts > 0 ? rowHeight * accounts : 150) + 6;
}

QRect CLognComboxWnd::placement(const QRect &anchorOnScreen, int accounts, const QRect &workArea)
{
    // For example, an anchor spanning y 100..129 with 2 accounts gives a rect whose top is 130 and
    // whose height is 66, so its bottom is 195. If the work area ends at 180, moveBottom(99) puts
    // the top at 34, above the anchor.
    QRect rect(anchorOnScreen.left(), anchorOnScreen.bottom() + 1, anchorOnScreen.width(), heightFor(accounts));
    if (rect.bottom() > workArea.bottom())
        rect.moveBottom(anchorOnScreen.top() - 1);
    return rect;
}

void CLognComboxWnd::placeUnder(QWidget *anchor)
{
    // Creates the native window before it is sized and moved.
    create();
    const QRect anchorRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QScreen *screen = anchor->screen();
    // A widget without a screen gets an empty work area.
    const QRect rect = placement(anchorRect, int(m_accounts.size()), screen ? screen->availableGeometry() : QRect());
    setFixedSize(rect.size());
    move(rect.topLeft());
}

void CLognComboxWnd::initWindow()
{
    for (int i = 0; i < m_accounts.size(); ++i)
        addRow(i);
}

void CLognComboxWnd::addRow(int index)
{
    QWidget *list = find(QStringLiteral("list_users"));
    if (!list)
        return;
    QWidget *row = loadItem(QStringLiteral("Login_Users_Item"), list);
    if (!row)
        return;
    auto *column = qobject_cast<QBoxLayout *>(list->layout());
    // Inserting at the account's index keeps the rows in account order, ahead of anything the
    // layout already holds after them.
    column->insertWidget(index, row);
    row->setProperty(rowProperty, index);
    row->setAttribute(Qt::WA_Hover);
    row->installEventFilter(this);
    const kelo::SavedAccount account = m_accounts.at(index);
    if (auto *name = row->findChild<QLabel *>(QStringLiteral("user_name")))
        name->setText(account.userName);
    setNameColour(row, false);
    if (auto *remove = row->findChild<QPushButton *>(QStringLiteral("user_del"))) {
        kelo::ui::setButtonImages(remove, {QStringLiteral("Login_edit_x_nor.png"), QStringLiteral("Login_edit_x_hot.png")});
        // The lambda captures the name by value, so the click does not read m_accounts again.
        connect(remove, &QPushButton::clicked, this, [this, userName = account.userName] {
            emit accountDeleted(userName);
            close();
        });
    }
}

bool CLognComboxWnd::eventFilter(QObject *watched, QEvent *event)
{
    auto *row = qobject_cast<QWidget *>(watched);
    const QVariant index = row ? row->property(rowProperty) : QVariant();
    if (!index.isValid())
        return SkinWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        setNameColour(row, true);
        break;
    case QEvent::Leave:
        setNameColour(row, false);
        break;
    case QEvent::MouseButtonRelease:
        // Only the left button chooses. The signal is emitted before close() while the window is
        // still alive, and returning true consumes the release.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            emit accountChosen(m_accounts.at(index.toInt()));
            close();
            return true;
        }
        break;
    default:
        break;
    }
    return SkinWindow::eventFilter(watched, event);
}
