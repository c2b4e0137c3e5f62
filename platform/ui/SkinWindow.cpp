/*
 * Turns a loaded skin layout into a frameless top-level window. bodyLoaded() reads the root
 * widget's window properties, sizes the window with a shadow margin around the body and wires the
 * caption buttons before initWindow() runs. The mouse handlers share m_captionHeight,
 * m_captionInset and m_resizeBorder to decide whether a left press starts a system resize, a
 * system move, or the window's own drag tracked through m_dragOffset and m_manualDrag. exec() runs
 * a nested event loop held in m_loop, which done(), an accepted closeEvent() and the destructor
 * quit. paintEvent() draws the shadow only while shadowMargin() is nonzero.
 */
#include "platform/ui/SkinWindow.h"

#include "platform/ui/Translucency.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace kelo::ui {

namespace {

// Pixels of translucent margin on each side of the body when a shadow is drawn; also the number of
// one-pixel rings paintEvent() paints.
constexpr int shadowWidth = 10;

// Grows each dimension by the margin on both sides, except one already at QWIDGETSIZE_MAX: with
// margin 10, a maximum of 400 x QWIDGETSIZE_MAX becomes 420 x QWIDGETSIZE_MAX, so an unbounded
// height stays unbounded instead of passing the limit.
QSize addMargins(QSize size, int margin)
{
    const auto grow = [margin](int value) {
        return value >= QWIDGETSIZE_MAX ? value : value + 2 * margin;
    };
    return {grow(size.width()), grow(size.height())};
}

} // namespace

SkinWindow::SkinWindow(QWidget *owner)
    : SkinView(owner, Qt::Window | Qt::FramelessWindowHint)
{
}

SkinWindow::~SkinWindow()
{
    // A window destroyed during exec() ends the nested loop so that exec() can return; exec()
    // checks its QPointer before touching members again.
    if (m_loop)
        m_loop->quit();
}

void SkinWindow::bodyLoaded()
{
    QWidget *root = body();
    // Missing properties read as 0, false or empty, so a layout without them gives no caption
    // drag, no shadow, no resizing and no Esc or Enter buttons.
    m_captionHeight = root->property("captionHeight").toInt();
    m_captionInset = root->property("captionInset").toInt();
    // The layout only asks for a shadow; it is kept only where the window system shows
    // translucency, else the margin stays 0 and the body's border is the window's edge.
    m_shadow = root->property("shadow").toBool() && canShowTranslucency();
    m_resizeBorder = root->property("resizeBorder").toInt();
    m_escapeButton = root->property("escapeButton").toString();
    m_defaultButton = root->property("defaultButton").toString();
    if (!root->windowTitle().isEmpty())
        setWindowTitle(root->windowTitle());

    // The background is transparent only with a shadow, so the margin around the body shows the
    // painted rings rather than the window's fill.
    setAttribute(Qt::WA_TranslucentBackground, m_shadow);
    const int margin = shadowMargin();
    layout()->setContentsMargins(margin, margin, margin, margin);
    setMinimumSize(addMargins(root->minimumSize(), margin));
    setMaximumSize(addMargins(root->maximumSize(), margin));
    // The window is the body plus the margin on every side, e.g. a 300x200 body with a shadow
    // gives a 320x220 window; minimum and maximum grow the same way.
    resize(addMargins(root->size(), margin));
    // Mouse tracking delivers moves with no button pressed, which mouseMoveEvent() needs to change
    // the cursor over the resize border.
    setMouseTracking(m_resizeBorder > 0);
    wireCaptionButtons();
}

// A maximized window drops the shadow margin; updateCaptionButtons() reapplies this on every state
// change.
int SkinWindow::shadowMargin() const
{
    return m_shadow && !isMaximized() ? shadowWidth : 0;
}

void SkinWindow::wireCaptionButtons()
{
    onClick(QStringLiteral("minbtn"), [this] { showMinimized(); });
    onClick(QStringLiteral("maxbtn"), [this] { showMaximized(); });
    onClick(QStringLiteral("restorebtn"), [this] { showNormal(); });
    updateCaptionButtons();
}

void SkinWindow::updateCaptionButtons()
{
    // A layout may lack caption buttons, and the pair is toggled only when both exist, so that one
    // of them shows at a time.
    auto *maxButton = findOptional(QStringLiteral("maxbtn"));
    auto *restoreButton = findOptional(QStringLiteral("restorebtn"));
    if (maxButton && restoreButton) {
        maxButton->setVisible(!isMaximized());
        restoreButton->setVisible(isMaximized());
    }
    // Also runs from changeEvent(), possibly before any layout exists, hence the check; maximizing
    // removes the shadow gap and restoring brings it back.
    if (layout()) {
        const int margin = shadowMargin();
        layout()->setContentsMargins(margin, margin, margin, margin);
    }
}

void SkinWindow::setKind(Kind kind)
{
    m_kind = kind;
    applyFlags();
}

void SkinWindow::setTopmost(bool on)
{
    m_topmost = on;
    applyFlags();
}

void SkinWindow::applyFlags()
{
    // setWindowFlags() hides a visible widget, so the window is shown again when it was visible
    // before.
    const bool wasVisible = isVisible();
    // Frameless in every kind, since the window draws its own caption.
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    switch (m_kind) {
    case Kind::App:
        flags |= Qt::Window;
        break;
    case Kind::Tool:
        flags |= Qt::Tool;
        break;
    case Kind::Popup:
        flags |= Qt::Popup;
        break;
    }
    if (m_topmost)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    if (wasVisible)
        show();
}

void SkinWindow::centerOverOwner()
{
    // The parent's top-level window is the owner, so a window parented to a control centres over
    // the whole window containing it.
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area;
    if (owner && owner->isVisible()) {
        area = owner->frameGeometry();
    } else {
        // A hidden owner still gives its screen; without an owner the primary screen is used, and
        // with no screen at all the window stays where it is.
        QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
    }
    QRect frame = frameGeometry();
    // frameGeometry() keeps the current size, so only the position changes.
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void SkinWindow::showWindow()
{
    // create() loads the layout on first use; a layout that fails to load leaves the window
    // hidden.
    if (!create())
        return;
    show();
    raise();
    activateWindow();
}

int SkinWindow::exec()
{
    // Returns 0 when the layout cannot load, the same value as a window closed without done().
    if (!create())
        return 0;
    m_result = 0;
    QWidget *owner = parentWidget();
    // A parented window blocks only its owner's window; an unowned one blocks the whole
    // application.
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    centerOverOwner();
    showWindow();
    QEventLoop loop;
    m_loop = &loop;
    // Slots run inside the loop may delete the window; the guard keeps the code after the loop
    // from touching a deleted object.
    QPointer<SkinWindow> alive(this);
    int result = 0;
    // The result is captured from finished() into a local, so it survives the window's deletion; a
    // close without done() leaves it 0.
    connect(this, &SkinWindow::finished, &loop, [&result](int value) { result = value; });
    loop.exec(QEventLoop::DialogExec);
    if (alive) {
        m_loop = nullptr;
        setWindowModality(Qt::NonModal);
    }
    return result;
}

void SkinWindow::done(int result)
{
    // m_result is set before finished() so slots reading result() see the new value; quitting the
    // loop here ends exec() even when the close that follows is ignored.
    m_result = result;
    emit finished(result);
    if (m_loop)
        m_loop->quit();
    close();
}

void SkinWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    // Only an accepted close ends the modal run; an ignored one keeps exec() waiting.
    if (event->isAccepted() && m_loop)
        m_loop->quit();
}

void SkinWindow::keyPressEvent(QKeyEvent *event)
{
    // The keypad modifier is masked off so the keypad's Enter counts as plain Enter.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    QAbstractButton *button = nullptr;
    if (modifiers == Qt::NoModifier && event->key() == Qt::Key_Escape && !m_escapeButton.isEmpty()) {
        button = findOptional<QAbstractButton>(m_escapeButton);
    } else if (modifiers == Qt::NoModifier && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // A focused push button takes Enter before the default button, e.g. Enter with Cancel
        // focused presses Cancel rather than the layout's defaultButton.
        button = qobject_cast<QPushButton *>(focusWidget());
        if (!button && !m_defaultButton.isEmpty())
            button = findOptional<QAbstractButton>(m_defaultButton);
    }
    // No matching button, or a hidden one, leaves the key to the base class.
    if (!button || button->isHidden()) {
        SkinView::keyPressEvent(event);
        return;
    }
    button->click(); // nothing when it is disabled
}

void SkinWindow::changeEvent(QEvent *event)
{
    // Maximize and restore arrive here, also when the window system triggers them, so buttons and
    // shadow margin follow every state change.
    if (event->type() == QEvent::WindowStateChange)
        updateCaptionButtons();
    QWidget::changeEvent(event);
}

void SkinWindow::paintEvent(QPaintEvent *)
{
    const int margin = shadowMargin();
    // Without a shadow, or while maximized, nothing is painted and the body covers the window.
    if (margin == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    // Rings of growing transparency around the body: a soft, even shadow.
    for (int i = 1; i <= margin; ++i) {
        // Alpha falls quadratically with distance: with margin 10, ring 1 gets int(28 × 0.909²) =
        // 23 and ring 10 gets int(28 × 0.091²) = 0.
        const qreal fade = 1.0 - qreal(i) / (margin + 1);
        QColor ring(0, 0, 0, int(28 * fade * fade));
        painter.setPen(QPen(ring, 1.0));
        painter.setBrush(Qt::NoBrush);
        // The half-pixel offset centres the one-pixel pen on the i-th pixel outside the body; the
        // corner radius grows with i so the rings stay concentric.
        painter.drawRoundedRect(body.adjusted(-i + 0.5, -i + 0.5, i - 0.5, i - 0.5), i, i);
    }
}

bool SkinWindow::inCaption(const QPoint &pos) const
{
    if (!body() || m_captionHeight == 0)
        return false;
    // pos is in window coordinates, which include the shadow margin; mapping makes the caption
    // test relative to the body's top-left corner.
    const QPoint local = body()->mapFrom(this, pos);
    if (!body()->rect().contains(local))
        return false;
    // captionInset excludes both ends, e.g. inset 100 on a 500-wide body drags only for x from 100
    // to 399.
    if (local.x() < m_captionInset || local.x() >= body()->width() - m_captionInset)
        return false;
    // A negative height makes the whole body a caption; otherwise only the top rows drag, e.g.
    // height 30 accepts y from 0 to 29.
    return m_captionHeight < 0 || local.y() < m_captionHeight;
}

Qt::Edges SkinWindow::resizeEdges(const QPoint &pos) const
{
    // A maximized window or a fixed-size one (equal minimum and maximum) offers no resize edges.
    if (m_resizeBorder <= 0 || isMaximized() || minimumSize() == maximumSize())
        return {};
    const int margin = shadowMargin();
    // The band is measured from the body, not the outer shadow, and points out in the shadow also
    // count: margin 10 and border 4 on a 320-wide window give left for x < 14 and right for x >
    // 305.
    const QRect inner = rect().adjusted(margin, margin, -margin, -margin);
    const int border = m_resizeBorder;
    Qt::Edges edges;
    if (pos.x() < inner.left() + border)
        edges |= Qt::LeftEdge;
    if (pos.x() > inner.right() - border)
        edges |= Qt::RightEdge;
    if (pos.y() < inner.top() + border)
        edges |= Qt::TopEdge;
    if (pos.y() > inner.bottom() - border)
        edges |= Qt::BottomEdge;
    return edges;
}

void SkinWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    // Resize edges are tested before the caption, so a press in a corner of the caption band
    // resizes rather than moves.
    if (const Qt::Edges edges = resizeEdges(pos); edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return;
    }
    if (!inCaption(pos)) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A system move that is not wanted or fails falls back to the window's own drag.
    if (systemMove() && windowHandle() && windowHandle()->startSystemMove())
        return;
    // Our own drag: platforms without a system move, or windows that want to see the drag end.
    m_manualDrag = true;
    // The offset from the frame's top-left keeps the grabbed point under the cursor in
    // mouseMoveEvent().
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void SkinWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_manualDrag) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    const Qt::Edges edges = resizeEdges(event->position().toPoint());
    // Opposite corners share a diagonal cursor: top-left and bottom-right use SizeFDiagCursor, the
    // other two SizeBDiagCursor.
    if ((edges & Qt::LeftEdge && edges & Qt::TopEdge) || (edges & Qt::RightEdge && edges & Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if ((edges & Qt::RightEdge && edges & Qt::TopEdge)
             || (edges & Qt::LeftEdge && edges & Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void SkinWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // Only drags the window followed itself emit dragFinished().
    if (m_manualDrag) {
        m_manualDrag = false;
        emit dragFinished();
    }
    QWidget::mouseReleaseEvent(event);
}

void SkinWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A caption double-click toggles maximize only for resizable windows, with the same conditions
    // resizeEdges() uses.
    const bool resizable = m_resizeBorder > 0 && minimumSize() != maximumSize();
    if (resizable && inCaption(event->position().toPoint())) {
        isMaximized() ? showNormal() : showMaximized();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace kelo::ui
