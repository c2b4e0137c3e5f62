/*
 * A full-screen screenshot tool over a frozen desktop picture. The picture comes from an X11
 * freeze, a desktop grab or, when neither gives one, the desktop portal. CaptureModel holds the
 * selection, tool, pen, shapes and undo. Mouse and key events feed it, then refresh() repaints
 * only the decorations. Construct the window and call showCapture(). The bars are built with the
 * first selection. send(), copyToClipboard() and saveAs() render the model and close the window;
 * closeEvent() emits finished() once.
 */
#include "controls/capture/CScrCaptureWnd.h"

#include "controls/CMessageBoxWnd.h"
#include "controls/capture/CaptureLayout.h"
#include "controls/capture/ImageFiles.h"
#include "controls/capture/PortalScreenshot.h"
#include "controls/capture/X11Freeze.h"
#include "platform/base/Log.h"
#include "platform/ui/KeyboardReach.h"
#include "platform/ui/Skin.h"

#include <QButtonGroup>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <array>

using kelo::capture::CaptureModel;
using kelo::capture::Grip;
using kelo::capture::Tool;

namespace {

const QColor kFrameColor(0x00, 0xae, 0xff);
const QColor kMaskColor(0, 0, 0, 0x4f);
// Width of the outline drawn while nothing is selected; half of it insets the stroke so it stays
// inside the outlined rectangle.
constexpr int kOutlineWidth = 4;

struct ColorButton
{
    const char *name;
    QRgb color;
    // name is the button's object name and color an opaque ARGB value.
    const char *label; // what a screen reader says
};

// The two rows of the palette.
constexpr std::array<ColorButton, 16> kPalette = {{
    {"line_col1", 0xff000000, QT_TRANSLATE_NOOP("CScrCaptureWnd", "黑色")},
    {"line_col2", 0xff808080, QT_TRANSLATE_NOOP("CScrCaptureWnd", "灰色")},
    {"line_col3", 0xff800000, QT_TRANSLATE_NOOP("CScrCaptureWnd", "深红色")},
    {"line_col4", 0xfff7883a, QT_TRANSLATE_NOOP("CScrCaptureWnd", "橙色")},
    {"line_col5", 0xff308430, QT_TRANSLATE_NOOP("CScrCaptureWnd", "绿色")},
    {"line_col6", 0xff385ad3, QT_TRANSLATE_NOOP("CScrCaptureWnd", "蓝色")},
    {"line_col7", 0xff800080, QT_TRANSLATE_NOOP("CScrCaptureWnd", "紫色")},
    {"line_col8", 0xff009999, QT_TRANSLATE_NOOP("CScrCaptureWnd", "青色")},
    {"line_col21", 0xffffffff, QT_TRANSLATE_NOOP("CScrCaptureWnd", "白色")},
    {"line_col22", 0xffc0c0c0, QT_TRANSLATE_NOOP("CScrCaptureWnd", "银色")},
    {"line_col23", 0xfffb3838, QT_TRANSLATE_NOOP("CScrCaptureWnd", "红色")},
    {"line_col24", 0xffffff00, QT_TRANSLATE_NOOP("CScrCaptureWnd", "黄色")},
    {"line_col25", 0xff99cc00, QT_TRANSLATE_NOOP("CScrCaptureWnd", "黄绿色")},
    {"line_col26", 0xff3894e4, QT_TRANSLATE_NOOP("CScrCaptureWnd", "天蓝色")},
    {"line_col27", 0xfff31bf3, QT_TRANSLATE_NOOP("CScrCaptureWnd", "品红色")},
    {"line_col28", 0xff16dcdc, QT_TRANSLATE_NOOP("CScrCaptureWnd", "浅青色")},
}};

QString swatchStyle(const QColor &color)
{
    // name() gives #rrggbb without alpha, which is enough because every palette colour is opaque.
    return QStringLiteral("background: %1; border: 1px solid #c5cbd2;").arg(color.name());
}

// One of the two bars: a row of flat buttons on the bars' grey.
QWidget *newBar(QWidget *parent, const QString &name, const QMargins &margins, int spacing)
{
    auto *bar = new QWidget(parent);
    bar->setObjectName(name);
    bar->setAttribute(Qt::WA_StyledBackground);
    // The rules are scoped by the bar's object name, so they reach only this bar's direct buttons.
    bar->setStyleSheet(QStringLiteral("#%1 { background: #eaeef5; } #%1 > QPushButton { border: none; padding: 3px 6px; }"
                                      " #%1 > QPushButton:hover { background: #dde3ee; }"
                                      " #%1 > QPushButton:checked { background: #c9d3e6; }"
                                      " #%1 > QPushButton:focus { border: 2px solid #36b378; }")
                           .arg(name));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    // Bars stay hidden until placeBars() positions them.
    bar->hide();
    return bar;
}

// A round dot as big as a line width shows it.
QIcon widthIcon(int width)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x33, 0x33, 0x33));
    // Width 1 gives a 5-pixel dot and width 3 a 9-pixel dot inside the 16-pixel icon.
    const qreal radius = 1.5 + width;
    painter.drawEllipse(QPointF(8, 8), radius, radius);
    return QIcon(pixmap);
}

// A picture of the bars from the skin (1x and 2x).
QIcon barIcon(const char *name)
{
    return QIcon(kelo::ui::skin::imagePath(QStringLiteral("capture/%1.png").arg(QLatin1String(name))));
}

Qt::CursorShape gripCursor(Grip grip)
{
    // Opposite corners share a diagonal cursor; the inside moves the selection, and no grip keeps
    // the arrow.
    switch (grip) {
    case Grip::TopLeft:
    case Grip::BottomRight:
        return Qt::SizeFDiagCursor;
    case Grip::TopRight:
    case Grip::BottomLeft:
        return Qt::SizeBDiagCursor;
    case Grip::Top:
    case Grip::Bottom:
        return Qt::SizeVerCursor;
    case Grip::Left:
    case Grip::Right:
        return Qt::SizeHorCursor;
    case Grip::Inside:
        return Qt::SizeAllCursor;
    case Grip::None:
        break;
    }
    return Qt::ArrowCursor;
}

} // namespace

CScrCaptureWnd::CScrCaptureWnd(QWidget *owner)
    : CScrCaptureWnd(kelo::capture::DesktopPicture {}, owner)
{
    // The freeze's size is in device pixels: 3840 × 2160 at ratio 2 gives a 1920 × 1080 window at
    // the origin. The model gets only the size here; the pixels come later in takePixels().
    m_freeze = kelo::capture::X11Freeze::take(kMaskColor);
    if (m_freeze) {
        m_geometry = QRect(QPoint(0, 0), (QSizeF(m_freeze->size()) / qApp->devicePixelRatio()).toSize());
        m_model = CaptureModel(m_geometry.size());
    } else {
        kelo::capture::DesktopPicture picture = kelo::capture::grabDesktop();
        m_model = CaptureModel(std::move(picture.image));
        m_geometry = picture.geometry;
    }
    // The desktop's window rectangles go to the model in window coordinates.
    setWindowRects(kelo::capture::desktopWindows());
}

CScrCaptureWnd::CScrCaptureWnd(kelo::capture::DesktopPicture picture, QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_model(std::move(picture.image))
    , m_geometry(picture.geometry)
{
    setObjectName(QStringLiteral("CScrCaptureWnd"));
    setWindowTitle(tr("截图"));
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // paintEvent() draws the frozen picture over every dirty rectangle, so Qt need not clear the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::CrossCursor);
}

CScrCaptureWnd::~CScrCaptureWnd() = default;

void CScrCaptureWnd::setWindowRects(const QList<QRect> &windows)
{
    QList<QRect> local;
    local.reserve(windows.size());
    // Global rectangles become window-local: with the window at (-1920, 0), a window at (-1800,
    // 100) becomes (120, 100).
    for (const QRect &window : windows)
        local.append(window.translated(-m_geometry.topLeft()));
    m_model.setWindowRects(std::move(local));
}

void CScrCaptureWnd::showCapture()
{
    // No picture and no freeze: the portal is asked, and it calls showCapture() again once it
    // delivers a picture.
    if (m_model.frozen().isNull() && !m_freeze) {
        // Window systems that keep the screen to themselves (Wayland) give no picture: the desktop portal may.
        askPortal();
        return;
    }
    setGeometry(m_geometry);
    if (m_freeze)
        m_freeze->showBehind(winId()); // shown by the server as the window maps
    show();
    if (m_freeze)
        m_freeze->requestPixels();
    raise();
    // Raised, activated and focused so Esc, Enter and the shortcuts reach keyPressEvent().
    activateWindow();
    setFocus();
}

// The frozen picture's pixels, from the X server the first time something needs them.
void CScrCaptureWnd::takePixels()
{
    if (!m_freeze)
        return;
    QImage pixels = m_freeze->pixels();
    const QSize size = m_freeze->size();
    // Dropping the freeze makes every later call return at once, so the pixels are fetched only
    // once.
    m_freeze.reset();
    if (pixels.isNull()) { // nothing to work on: the tool closes
        pixels = QImage(size, QImage::Format_RGB32);
        pixels.fill(Qt::black);
        // A black picture of the right size keeps painting working; the close is queued so it runs
        // after the current event.
        QTimer::singleShot(0, this, &CScrCaptureWnd::cancel);
    }
    // The ratio lets paintEvent() map logical rectangles to image pixels.
    pixels.setDevicePixelRatio(qApp->devicePixelRatio());
    m_model.setFrozen(std::move(pixels));
}

void CScrCaptureWnd::askPortal()
{
    using kelo::capture::PortalScreenshot;
    auto *portal = new PortalScreenshot(this);
    connect(portal, &PortalScreenshot::finished, this, [this, portal](PortalScreenshot::Outcome outcome, const QImage &picture) {
        // Deleted later because it is still emitting this signal.
        portal->deleteLater();
        kelo::capture::DesktopPicture desktop = kelo::capture::desktopFromPicture(picture);
        if (outcome == PortalScreenshot::Outcome::Taken && !desktop.image.isNull()) {
            // A picture without windows to tell apart: the user drags the selection.
            m_model = CaptureModel(std::move(desktop.image));
            m_geometry = desktop.geometry;
            showCapture();
            return;
        }
        // A cancelled portal closes silently; any other failure shows an error box first, which
        // only informs.
        if (outcome != PortalScreenshot::Outcome::Cancelled) {
            KLOG_WARN << "No picture of the desktop: the screenshot tool does not open";
            CMessageBoxWnd::ShowMessageBox(false, tr("无法截取屏幕：当前桌面不允许应用截屏。"), tr("确定"), parentWidget(), 0);
        }
        close();
    });
    portal->request();
}

// A button of a bar: its picture, the name a screen reader says, and the tooltip with the shortcut.
QAbstractButton *CScrCaptureWnd::addButton(QWidget *bar, const char *name, const QIcon &icon, const QString &label,
                                           const QString &tip)
{
    auto *button = new QPushButton(icon, QString(), bar);
    button->setObjectName(QLatin1String(name));
    button->setIconSize(QSize(18, 18));
    button->setToolTip(tip);
    button->setAccessibleName(label);
    // The buttons take no focus of their own; barKeys() makes the bar's arrow-key navigation.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    bar->layout()->addWidget(button);
    return button;
}

// A bar is one Tab stop for the keyboard: the arrow keys go from button to button, Enter or Space press one.
// The buttons of `columns` columns at the end of the bar (the colours) form a grid of their own.
void CScrCaptureWnd::barKeys(QWidget *bar, int columns)
{
    const QList<QAbstractButton *> all = bar->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly);
    // With columns 0, one grid holds every button in one row. On the pen bar, findChildren()
    // yields the three width buttons and then the sixteen colours in creation order. The swatch is
    // a frame and not a button. That splits into a 3-button row and a 16-button grid of 8 columns.
    const auto split = all.end() - (columns > 0 ? std::min<qsizetype>(all.size(), kPalette.size()) : 0);
    new kelo::ui::ArrowKeyGrid({all.begin(), split}, int(split - all.begin()), bar);
    if (split != all.end())
        new kelo::ui::ArrowKeyGrid({split, all.end()}, columns, bar);
}

void CScrCaptureWnd::buildToolBar()
{
    m_tools = newBar(this, QStringLiteral("hor_tools"), QMargins(2, 1, 2, 1), 1);
    auto *toolGroup = new QButtonGroup(m_tools);
    struct ToolButton
    {
        const char *name;
        const char *picture;
        QString label;
    };
    // The index becomes the Tool value through Tool(id), so this order must follow Tool's values.
    const std::array<ToolButton, 4> tools = {{{"btn_rect", "rect", tr("矩形")},
                                              {"btn_ellipse", "ellipse", tr("椭圆")},
                                              {"btn_line", "arrow", tr("箭头")},
                                              {"btn_pen", "pen", tr("画笔")}}};
    for (int i = 0; i < int(tools.size()); ++i) {
        QAbstractButton *button =
            addButton(m_tools, tools[i].name, barIcon(tools[i].picture), tools[i].label, tools[i].label);
        button->setCheckable(true);
        toolGroup->addButton(button, i);
    }
    connect(toolGroup, &QButtonGroup::idClicked, this, [this](int id) { chooseTool(Tool(id)); });
    connect(addButton(m_tools, "btn_back", barIcon("undo"), tr("撤销"), tr("撤销 (Ctrl+Z)")), &QAbstractButton::clicked,
            this, [this] {
                // Repaints only when there was something to undo.
                if (m_model.undo())
                    refresh();
            });
    connect(addButton(m_tools, "btn_save", barIcon("save"), tr("保存"), tr("保存 (Ctrl+S)")), &QAbstractButton::clicked,
            this, &CScrCaptureWnd::saveAs);
    connect(addButton(m_tools, "btn_done", barIcon("cancel"), tr("退出截图"), tr("退出截图 (Esc)")),
            &QAbstractButton::clicked, this, &CScrCaptureWnd::cancel);
    connect(addButton(m_tools, "btn_complate", barIcon("copy"), tr("复制到剪贴板"), tr("复制到剪贴板 (Ctrl+C)")),
            &QAbstractButton::clicked, this, &CScrCaptureWnd::copyToClipboard);
    connect(addButton(m_tools, "btn_clp_send", barIcon("send"), tr("发送到聊天"), tr("发送到聊天 (Enter)")),
            &QAbstractButton::clicked, this, &CScrCaptureWnd::send);
    barKeys(m_tools, 0);
    m_tools->adjustSize();
}

void CScrCaptureWnd::buildPenBar()
{
    m_pens = newBar(this, QStringLiteral("hor_linewc"), QMargins(4, 2, 4, 2), 4);
    auto *widths = new QButtonGroup(m_pens);
    // The button id is the width itself, handed straight to setPenWidth(); the model's current
    // width starts checked.
    for (int width = 1; width <= 3; ++width) {
        const QByteArray name = "op_line" + QByteArray::number(width);
        const QString label = tr("%n 像素", nullptr, width);
        QAbstractButton *button = addButton(m_pens, name.constData(), widthIcon(width), label, label);
        button->setIconSize(QSize(16, 16));
        button->setFixedSize(24, 24);
        button->setCheckable(true);
        button->setChecked(width == m_model.penWidth());
        widths->addButton(button, width);
    }
    connect(widths, &QButtonGroup::idClicked, this, [this](int width) { m_model.setPenWidth(width); });
    m_swatch = new QFrame(m_pens);
    m_swatch->setObjectName(QStringLiteral("con_color"));
    m_swatch->setFixedSize(24, 24);
    m_swatch->setStyleSheet(swatchStyle(m_model.penColor()));
    m_swatch->setAccessibleName(tr("当前颜色"));
    m_pens->layout()->addWidget(m_swatch);
    auto *palette = new QGridLayout;
    palette->setSpacing(2);
    for (int i = 0; i < int(kPalette.size()); ++i) {
        const QColor color = QColor::fromRgba(kPalette[i].color);
        auto *button = new QPushButton(m_pens);
        button->setObjectName(QLatin1String(kPalette[i].name));
        button->setFixedSize(13, 13);
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(swatchStyle(color));
        button->setToolTip(tr(kPalette[i].label));
        button->setAccessibleName(tr(kPalette[i].label));
        connect(button, &QAbstractButton::clicked, this, [this, color] { chooseColor(color); });
        // Two rows of eight: index 10 goes to row 1, column 2.
        palette->addWidget(button, i / 8, i % 8);
    }
    // newBar() gave the bar a QHBoxLayout, so the cast holds.
    static_cast<QHBoxLayout *>(m_pens->layout())->addLayout(palette);
    barKeys(m_pens, 8);
    m_pens->adjustSize();
}

void CScrCaptureWnd::chooseTool(Tool tool)
{
    m_model.setTool(tool);
    // placeBars() below sets the pen bar's final visibility from isDrawing().
    m_pens->show();
    placeBars();
    updateCursor(m_cursor);
}

void CScrCaptureWnd::chooseColor(const QColor &color)
{
    m_model.setPenColor(color);
    m_swatch->setStyleSheet(swatchStyle(color));
}

void CScrCaptureWnd::placeBars()
{
    // Both bars are built together, so m_pens exists whenever m_tools does.
    if (!m_tools) { // made with the first selection, so that the frozen picture shows the sooner
        buildToolBar();
        buildPenBar();
    }
    const kelo::capture::BarPlacement placement =
        kelo::capture::placeBars(m_model.selection(), size(), m_tools->sizeHint(), m_pens->sizeHint());
    m_tools->setGeometry(placement.tools);
    m_pens->setGeometry(placement.pens);
    m_tools->show();
    // Raised so the bar stays above the window's other children.
    m_tools->raise();
    m_pens->setVisible(m_model.isDrawing());
}

void CScrCaptureWnd::updateCursor(QPoint pos)
{
    // Without a selection the cross picks an area. While drawing, the cross shows inside the
    // selection. Otherwise the cursor names the grip under the pointer, and it is left alone
    // during a press so a drag keeps its cursor.
    if (!m_model.hasSelection())
        setCursor(Qt::CrossCursor);
    else if (m_model.isDrawing())
        setCursor(m_model.selection().contains(pos) ? Qt::CrossCursor : Qt::ArrowCursor);
    else if (!m_model.isPressed())
        setCursor(gripCursor(m_model.gripAt(pos)));
}

void CScrCaptureWnd::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_cursor = event->position().toPoint();
    m_model.press(m_cursor);
    // Bars hide while the selection is held for dragging; release brings them back through
    // placeBars().
    if (m_tools && m_model.activeGrip() != Grip::None) {
        m_tools->hide();
        m_pens->hide();
    }
    refresh();
}

void CScrCaptureWnd::mouseMoveEvent(QMouseEvent *event)
{
    m_cursor = event->position().toPoint();
    m_model.move(m_cursor);
    updateCursor(m_cursor);
    refresh();
}

void CScrCaptureWnd::mouseReleaseEvent(QMouseEvent *event)
{
    m_cursor = event->position().toPoint();
    // The right button cancels only before anything is selected; with a selection it does nothing
    // here.
    if (event->button() == Qt::RightButton) {
        if (!m_model.hasSelection())
            cancel();
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_model.release(m_cursor);
    if (m_model.hasSelection())
        placeBars();
    updateCursor(m_cursor);
    refresh();
}

// The magnifier follows the pointer from the moment it is over the window, before it moves.
void CScrCaptureWnd::enterEvent(QEnterEvent *event)
{
    m_cursor = event->position().toPoint();
    refresh();
}

void CScrCaptureWnd::leaveEvent(QEvent *)
{
    // underMouse() turns false, so the magnifier's last area is repainted away.
    refresh();
}

void CScrCaptureWnd::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Only a double-click inside the selection copies.
    if (event->button() == Qt::LeftButton && m_model.hasSelection()
        && m_model.selection().contains(event->position().toPoint()))
        copyToClipboard();
}

void CScrCaptureWnd::keyPressEvent(QKeyEvent *event)
{
    // Enter, copy and save need a selection; Esc and undo work at any time.
    const bool selected = m_model.hasSelection();
    if (event->key() == Qt::Key_Escape)
        cancel();
    else if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && selected)
        send();
    else if (event->matches(QKeySequence::Undo)) {
        if (m_model.undo())
            refresh();
    } else if (event->matches(QKeySequence::Copy) && selected)
        copyToClipboard();
    else if (event->matches(QKeySequence::Save) && selected)
        saveAs();
    else
        QWidget::keyPressEvent(event);
}

void CScrCaptureWnd::paintEvent(QPaintEvent *event)
{
    // Fetched before the first paint needs the frozen pixels.
    takePixels();
    QPainter painter(this);
    painter.setClipRegion(event->region());
    const QImage &frozen = m_model.frozen();
    const qreal ratio = frozen.devicePixelRatio();
    const QRect dirty = event->rect();
    // The source rectangle is in image pixels: dirty (100, 50, 200, 100) at ratio 2 reads (200,
    // 100, 400, 200).
    painter.drawImage(QRectF(dirty), frozen,
                      QRectF(dirty.x() * ratio, dirty.y() * ratio, dirty.width() * ratio, dirty.height() * ratio));
    QRegion masked = event->region();
    if (m_model.hasSelection())
        masked -= m_model.selection();
    // The mask goes over a freshly drawn picture each time, so the darkening never adds up.
    for (const QRect &r : masked)
        painter.fillRect(r, kMaskColor);
    if (m_model.hasSelection())
        paintFrame(painter);
    else if (!m_model.outline().isEmpty()) {
        const int inset = kOutlineWidth / 2;
        painter.setPen(QPen(kFrameColor, kOutlineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        // Inset by 2 so the 4-pixel pen lies inside the outlined rectangle.
        painter.drawRect(QRectF(m_model.outline()).adjusted(inset, inset, -inset, -inset));
    }
    if (showsMagnifier())
        paintMagnifier(painter);
}

void CScrCaptureWnd::paintFrame(QPainter &painter) const
{
    const QRect selection = m_model.selection();
    painter.save();
    // Shapes are clipped to the selection; preview() is the shape being drawn now.
    painter.setClipRect(selection);
    for (const kelo::capture::Shape &shape : m_model.shapes())
        paintShape(painter, shape);
    if (const std::optional<kelo::capture::Shape> preview = m_model.preview())
        paintShape(painter, *preview);
    painter.restore();
    painter.setPen(QPen(kFrameColor, 1));
    painter.setBrush(Qt::NoBrush);
    // Widened by half a pixel so the 1-pixel frame sits just outside the selected pixels.
    painter.drawRect(QRectF(selection).adjusted(-0.5, -0.5, 0.5, 0.5));
    for (const QRect &square : m_model.gripSquares())
        painter.fillRect(square, kFrameColor);
}

// What is drawn over the darkened picture: the selection with its frame and shapes, or the outline while
// picking, and the magnifier.
QRegion CScrCaptureWnd::decorations() const
{
    QRegion region;
    // Eight pixels around the selection cover the frame and its grip squares.
    constexpr int reach = kOutlineWidth + 4; // the frame's grips and the outline's width
    if (m_model.hasSelection())
        region += m_model.selection().adjusted(-reach, -reach, reach, reach);
    else if (!m_model.outline().isEmpty())
        region += m_model.outline().adjusted(-1, -1, 1, 1);
    if (showsMagnifier())
        region += QRect(kelo::capture::magnifierPosition(m_cursor, size()), kelo::capture::kMagnifierSize);
    return region;
}

// Repaints what changed: the decorations as they were and as they are now.
void CScrCaptureWnd::refresh()
{
    const QRegion now = decorations();
    // The union repaints both the old place (to darken it again) and the new one when the
    // selection or magnifier moves.
    update(m_decorated | now);
    m_decorated = now;
}

bool CScrCaptureWnd::showsMagnifier() const
{
    // Before a selection the magnifier follows the pointer. Afterwards it shows only while an edge
    // or corner is dragged, not while moving the whole selection or drawing.
    if (!m_model.hasSelection())
        return rect().contains(m_cursor) && underMouse();
    const Grip grip = m_model.activeGrip();
    return m_model.isPressed() && !m_model.isDrawing() && grip != Grip::None && grip != Grip::Inside;
}

void CScrCaptureWnd::paintMagnifier(QPainter &painter) const
{
    const QPoint pos = kelo::capture::magnifierPosition(m_cursor, size());
    painter.drawImage(pos, kelo::capture::magnifierImage(m_model.frozen(), m_cursor));
}

void CScrCaptureWnd::send()
{
    takePixels();
    const QImage image = m_model.render();
    // Nothing rendered leaves the tool open.
    if (image.isNull())
        return;
    QString path;
    if (!m_imageFolder.isEmpty()) {
        path = kelo::capture::newPngPath(m_imageFolder);
        // With an image folder the picture must be saved before it is sent; a failure closes the
        // tool without emitting. Without a folder the path stays empty.
        if (!QDir().mkpath(m_imageFolder) || !kelo::capture::savePng(image, path)) {
            KLOG_WARN << "The screenshot could not be saved for sending";
            cancel();
            return;
        }
    }
    emit pictureReady(image, path);
    close();
}

void CScrCaptureWnd::copyToClipboard()
{
    takePixels();
    const QImage image = m_model.render();
    if (image.isNull())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setImage(image);
    close();
}

void CScrCaptureWnd::saveAs()
{
    takePixels();
    const QImage image = m_model.render();
    if (image.isNull())
        return;
    // The default chooser is a file dialog; one set beforehand replaces it.
    if (!m_chooseSavePath) {
        m_chooseSavePath = [](QWidget *parent, const QString &proposed) {
            return QFileDialog::getSaveFileName(parent, tr("保存截图"), proposed, tr("所有文件(*.png)"));
        };
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    const QString proposed = kelo::capture::newPngPath(folder, tr("青禾"));
    QString path = m_chooseSavePath(this, proposed);
    if (!path.isEmpty()) {
        // "shot" becomes "shot.png"; "a.PNG" is kept as it is.
        if (!path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
            path += QStringLiteral(".png");
        if (kelo::capture::savePng(image, path))
            emit saved(path);
    }
    // The tool closes whether the user chose a path or not; saved() only follows a successful
    // write.
    close();
}

void CScrCaptureWnd::cancel()
{
    close();
}

void CScrCaptureWnd::closeEvent(QCloseEvent *event)
{
    // Guarded so finished() goes out once, even when close() runs again, such as a queued cancel
    // after sending.
    if (!m_finished) {
        m_finished = true;
        emit finished();
    }
    QWidget::closeEvent(event);
}
