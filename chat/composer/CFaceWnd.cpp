/*
 * Builds the face pop-up: a stack of tile pages above a row of checkable tab buttons, one tab per
 * page. Each page is a scroll area around a grid of tool buttons with an ArrowKeyGrid child for
 * arrow-key moves. A tab's id in the button group equals its page's index in the stack, so a tab
 * click switches the page directly. An emoticon tile hides the window and emits its tag, and a
 * sticker tile hides it and emits the JSON from stickerJson. showBeside places and shows the
 * window, then focuses the current page's remembered tile.
 */
#include "chat/composer/CFaceWnd.h"

#include "chat/Emoticons.h"
#include "chat/model/ChatText.h"
#include "platform/ui/KeyboardReach.h"
#include "platform/ui/LayoutLoader.h"

#include "platform/ui/SkinPalette.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelo::chat {

namespace {

constexpr int kEmojiTile = 30;
constexpr int kStickerTile = 100;
constexpr int kTabWidth = 45;
constexpr int kTabRowHeight = 30;

QToolButton *tile(const QString &name, const QString &picture, int size, int iconSize, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setFixedSize(size, size);
    button->setIcon(QIcon(picture));
    button->setIconSize(QSize(iconSize, iconSize));
    button->setAutoRaise(true);
    return button;
}

// A scrolling page of tiles, `columns` per row, one stop of the Tab chain walked with the arrow keys.
QScrollArea *tilePage(const std::vector<QToolButton *> &tiles, int columns, QWidget *inner)
{
    // The grid is made a child of `inner`, which is how focusTiles later finds it with findChild.
    new ui::ArrowKeyGrid({tiles.begin(), tiles.end()}, columns, inner);
    auto *grid = new QGridLayout(inner);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->setSpacing(2);
    for (std::size_t i = 0; i < tiles.size(); ++i)
        grid->addWidget(tiles[i], int(i) / columns, int(i) % columns);
    // Stretch after the last row and column keeps the tiles packed at the top-left instead of
    // spread over the page.
    grid->setRowStretch(grid->rowCount(), 1);
    grid->setColumnStretch(columns, 1);
    inner->setObjectName(QStringLiteral("face_page"));
    auto *scroll = new QScrollArea;
    scroll->setWidget(inner);
    // A resizable widget lets the page fill the viewport's width, and vertical scrolling handles
    // long sets.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus); // the tiles are the stop
    return scroll;
}

} // namespace

CFaceWnd::CFaceWnd(QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Face_Wnd"));
    setFixedSize(kSize);
    setAttribute(Qt::WA_StyledBackground);
    ui::skin::setStyleSheet(this, QStringLiteral("QWidget#Face_Wnd { background: @base; border: 1px solid @borderCool; }"
                                 "QScrollArea, QWidget#face_page { background: @base; }"
                                 "QWidget#opt_face { background: @surfaceCool; }"
                                 "QToolButton { border: none; border-radius: 2px; }"
                                 "QToolButton:hover { background: @accentTint; }"
                                 "QToolButton:focus { border: 2px solid @accentPressed; }"
                                 "QToolButton:checked { background: @base; }"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("tab_face"));
    column->addWidget(m_pages, 1);
    m_tabRow = new QWidget; // joins the window after the pages: Tab reaches the tiles first
    m_tabRow->setObjectName(QStringLiteral("opt_face"));
    m_tabRow->setFixedHeight(kTabRowHeight);
    m_tabRow->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(m_tabRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    m_tabs = new QButtonGroup(this);
    // Works because addTab gives each button the index of its page as its id.
    connect(m_tabs, &QButtonGroup::idClicked, m_pages, &QStackedWidget::setCurrentIndex);

    // The emoticon tab exists only when the catalogue has entries, and shows the first emoticon as
    // its icon.
    if (!Emoticons::catalogue().empty())
        addTab(emoticonPage(), Emoticons::catalogue().front().picture, tr("表情"));
    for (const Emoticons::StickerSet &set : Emoticons::stickerSets()) {
        // A sticker set with no stickers still gets a tab, drawn without an icon.
        const QString first = set.stickers.isEmpty() ? QString() : Emoticons::stickerPicture(set.name, set.stickers.front());
        addTab(stickerPage(set.name, set.stickers), first, set.name);
    }
    column->addWidget(m_tabRow);
    kelo::ui::nameIconButtons(this); // tiles and tabs are pictures: their tool tips name them
    const QList<QAbstractButton *> tabs = m_tabs->buttons();
    // One column per tab turns the tab row into a single line walked with Left and Right.
    new ui::ArrowKeyGrid({tabs.begin(), tabs.end()}, int(tabs.size()), m_tabRow);
    // At construction the window is hidden, so only the tab and page change and no focus moves;
    // with no tabs, button(0) is null and nothing happens.
    selectTab(0);
}

void CFaceWnd::addTab(QWidget *page, const QString &iconFile, const QString &tip)
{
    // The page's index in the stack is reused as the tab button's id.
    const int id = m_pages->addWidget(page);
    auto *button = new QToolButton(m_tabRow);
    button->setObjectName(QStringLiteral("face"));
    button->setCheckable(true);
    button->setFixedSize(kTabWidth, kTabRowHeight);
    button->setIcon(QIcon(iconFile));
    button->setIconSize(QSize(22, 22));
    button->setToolTip(tip);
    m_tabs->addButton(button, id);
    auto *row = static_cast<QHBoxLayout *>(m_tabRow->layout());
    // The row's stretch was added first, so inserting before the last item keeps tabs left-aligned
    // in order: the third tab goes in at index 2, just before the stretch.
    row->insertWidget(row->count() - 1, button);
}

QWidget *CFaceWnd::emoticonPage()
{
    auto *inner = new QWidget;
    std::vector<QToolButton *> tiles;
    for (const Emoticons::Emoticon &e : Emoticons::catalogue()) {
        QToolButton *button = tile(QStringLiteral("btn_emoji"), e.picture, kEmojiTile, 26, inner);
        button->setToolTip(e.tag);
        button->setProperty("tag", e.tag);
        // The tag is captured by value so each tile emits its own tag after the loop has moved on.
        connect(button, &QToolButton::clicked, this, [this, tag = e.tag] {
            hide();
            emit emoticonChosen(tag);
        });
        tiles.push_back(button);
    }
    // (440 - 24) / (30 + 2) gives 13 emoticons per row; the same sum gives 4 stickers per row for
    // 100-pixel tiles.
    return tilePage(tiles, (kSize.width() - 24) / (kEmojiTile + 2), inner);
}

QWidget *CFaceWnd::stickerPage(const QString &set, const QStringList &stickers)
{
    auto *inner = new QWidget;
    std::vector<QToolButton *> tiles;
    for (const QString &name : stickers) {
        QToolButton *button = tile(QStringLiteral("btn_sticker"), Emoticons::stickerPicture(set, name), kStickerTile,
                                   88, inner);
        button->setToolTip(name);
        const std::string json = stickerJson(set, name);
        // The JSON is also kept as a property, alongside the copy captured for the click.
        button->setProperty("sticker", QString::fromStdString(json));
        connect(button, &QToolButton::clicked, this, [this, json] {
            hide();
            emit stickerChosen(json);
        });
        tiles.push_back(button);
    }
    return tilePage(tiles, (kSize.width() - 24) / (kStickerTile + 2), inner);
}

int CFaceWnd::tabCount() const { return m_pages->count(); }

void CFaceWnd::selectTab(int tab)
{
    // An out-of-range index has no button and is ignored.
    if (QAbstractButton *button = m_tabs->button(tab)) {
        button->setChecked(true);
        m_pages->setCurrentIndex(tab);
        if (isVisible())
            focusTiles();
    }
}

void CFaceWnd::showBeside(const QWidget *button)
{
    const QPoint corner = button->mapToGlobal(QPoint(0, 0));
    // Offsetting by the window's height puts its bottom edge at the button's top edge, 220 pixels
    // to the left.
    move(corner - QPoint(220, kSize.height()));
    show();
    raise();
    focusTiles();
}

// The keyboard starts on the tile last chosen from (the first one at first) of the page shown.
void CFaceWnd::focusTiles()
{
    // The grid's current index persists between showings, so focus comes back to the tile last
    // chosen on that page.
    if (auto *grid = m_pages->currentWidget() ? m_pages->currentWidget()->findChild<ui::ArrowKeyGrid *>() : nullptr)
        grid->focusButton(grid->currentIndex());
}

} // namespace kelo::chat
