#include "platform/ui/SkinWindow.h"

#include "platform/ui/ClickDebounce.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/NotificationRouter.h"
#include "platform/ui/UiFault.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

namespace kelo::ui {

namespace {

constexpr int shadowWidth = 10;

QSize addMargins(QSize size, int margin)
{
    const auto grow = [margin](int value) {
        return value >= QWIDGETSIZE_MAX ? value : value + 2 * margin;
    };
    return {grow(size.width()), grow(size.height())};
}

QString timerKey(const QString &name, int id)
{
    return name + QLatin1Char('#') + QString::number(id);
}

void activateTree(QWidget *widget)
{
    if (QLayout *layout = widget->layout()) {
        layout->invalidate();
        layout->activate();
    }
    const auto children = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        activateTree(child);
}

} // namespace

SkinWindow::SkinWindow(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint)
{
    m_router = new NotificationRouter([this](const Notification &n) { notify(n); }, this);
}

SkinWindow::~SkinWindow()
{
    // Controls still send focus changes while QWidget tears the tree down; nothing may reach notify() then.
    delete m_router;
    m_router = nullptr;
    if (m_loop)
        m_loop->quit();
}

bool SkinWindow::create()
{
    if (m_body)
        return true;
    LayoutLoader loader([this](const QString &tag, QWidget *parent) { return createControl(tag, parent); });
    m_body = loader.loadLayout(layoutName(), this);
    if (!m_body)
        return false;
    applyFrame();
    m_router->attach(m_body);
    wireCaptionButtons();
    initWindow();
    return true;
}

QWidget *SkinWindow::createControl(const QString &, QWidget *)
{
    return nullptr;
}

void SkinWindow::applyFrame()
{
    m_captionHeight = m_body->property("captionHeight").toInt();
    m_captionInset = m_body->property("captionInset").toInt();
    m_shadow = m_body->property("shadow").toBool();
    m_resizeBorder = m_body->property("resizeBorder").toInt();
    if (!m_body->windowTitle().isEmpty())
        setWindowTitle(m_body->windowTitle());

    setAttribute(Qt::WA_TranslucentBackground, m_shadow);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(m_body);
    const int margin = shadowMargin();
    layout->setContentsMargins(margin, margin, margin, margin);
    const QSize bodySize = m_body->size();
    setMinimumSize(addMargins(m_body->minimumSize(), margin));
    setMaximumSize(addMargins(m_body->maximumSize(), margin));
    resize(addMargins(bodySize, margin));
    setMouseTracking(m_resizeBorder > 0);
}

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
    auto *maxButton = findOptional(QStringLiteral("maxbtn"));
    auto *restoreButton = findOptional(QStringLiteral("restorebtn"));
    if (maxButton && restoreButton) {
        maxButton->setVisible(!isMaximized());
        restoreButton->setVisible(isMaximized());
    }
    if (layout()) {
        const int margin = shadowMargin();
        layout()->setContentsMargins(margin, margin, margin, margin);
    }
}

void SkinWindow::reportMissing(const QString &name, const char *kind) const
{
    reportUiFault(QStringLiteral("window [%1] layout [%2]: no control [%3] of kind [%4]")
                      .arg(QString::fromLatin1(metaObject()->className()), layoutName(), name,
                           QString::fromLatin1(kind)));
}

void SkinWindow::settleLayout()
{
    activateTree(this);
}

void SkinWindow::on(Notify type, const QString &name, Handler handler)
{
    m_handlers.insert(name, Entry {type, std::move(handler)});
}

void SkinWindow::onClick(const QString &name, std::function<void()> handler, bool debounce)
{
    on(Notify::Click, name, [handler = std::move(handler), debounce](const Notification &n) {
        if (debounce)
            holdOff(n.sender);
        handler();
    });
}

void SkinWindow::notify(const Notification &notification)
{
    // Copies: a handler may register or remove handlers, or close the window.
    const QList<Entry> named = m_handlers.values(notification.name);
    const QList<Entry> any = notification.name.isEmpty() ? QList<Entry>() : m_handlers.values(QString());
    for (const QList<Entry> *entries : {&named, &any}) {
        for (const Entry &entry : *entries) {
            if (entry.type == notification.type)
                entry.handler(notification);
        }
    }
}

QWidget *SkinWindow::loadItem(const QString &layoutName, QWidget *parent)
{
    LayoutLoader loader([this](const QString &tag, QWidget *p) { return createControl(tag, p); });
    QWidget *item = loader.loadLayout(layoutName, parent);
    attachControls(item);
    return item;
}

void SkinWindow::attachControls(QWidget *root)
{
    m_router->attach(root);
}

void SkinWindow::setNotifyTimer(const QString &name, int id, int intervalMs)
{
    const QString key = timerKey(name, id);
    QTimer *timer = m_timers.value(key);
    if (!timer) {
        timer = new QTimer(this);
        m_timers.insert(key, timer);
        connect(timer, &QTimer::timeout, this, [this, name, id] {
            Notification n;
            n.type = Notify::Timer;
            n.name = name;
            n.sender = findOptional(name);
            n.index = id;
            notify(n);
        });
    }
    timer->start(intervalMs);
}

void SkinWindow::killNotifyTimer(const QString &name, int id)
{
    if (QTimer *timer = m_timers.take(timerKey(name, id)))
        timer->deleteLater();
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
    const bool wasVisible = isVisible();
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
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    QRect area;
    if (owner && owner->isVisible()) {
        area = owner->frameGeometry();
    } else {
        QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
    }
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void SkinWindow::showWindow()
{
    if (!create())
        return;
    show();
    raise();
    activateWindow();
}

int SkinWindow::exec()
{
    if (!create())
        return 0;
    m_result = 0;
    QWidget *owner = parentWidget();
    setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    centerOverOwner();
    showWindow();
    QEventLoop loop;
    m_loop = &loop;
    QPointer<SkinWindow> alive(this);
    int result = 0;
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
    m_result = result;
    emit finished(result);
    if (m_loop)
        m_loop->quit();
    close();
}

void SkinWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted() && m_loop)
        m_loop->quit();
}

void SkinWindow::showEvent(QShowEvent *event)
{
    create();
    QWidget::showEvent(event);
}

void SkinWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange)
        updateCaptionButtons();
    QWidget::changeEvent(event);
}

void SkinWindow::paintEvent(QPaintEvent *)
{
    const int margin = shadowMargin();
    if (margin == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(margin, margin, -margin, -margin);
    // Rings of growing transparency around the body: a soft, even shadow.
    for (int i = 1; i <= margin; ++i) {
        const qreal fade = 1.0 - qreal(i) / (margin + 1);
        QColor ring(0, 0, 0, int(28 * fade * fade));
        painter.setPen(QPen(ring, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(body.adjusted(-i + 0.5, -i + 0.5, i - 0.5, i - 0.5), i, i);
    }
}

bool SkinWindow::inCaption(const QPoint &pos) const
{
    if (!m_body || m_captionHeight == 0)
        return false;
    const QPoint local = m_body->mapFrom(this, pos);
    if (!m_body->rect().contains(local))
        return false;
    if (local.x() < m_captionInset || local.x() >= m_body->width() - m_captionInset)
        return false;
    return m_captionHeight < 0 || local.y() < m_captionHeight;
}

Qt::Edges SkinWindow::resizeEdges(const QPoint &pos) const
{
    if (m_resizeBorder <= 0 || isMaximized() || minimumSize() == maximumSize())
        return {};
    const int margin = shadowMargin();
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
    if (const Qt::Edges edges = resizeEdges(pos); edges && windowHandle()) {
        windowHandle()->startSystemResize(edges);
        return;
    }
    if (!inCaption(pos)) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (windowHandle() && windowHandle()->startSystemMove())
        return;
    // Platforms without a system move: follow the mouse ourselves.
    m_manualDrag = true;
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void SkinWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_manualDrag) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    const Qt::Edges edges = resizeEdges(event->position().toPoint());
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
    m_manualDrag = false;
    QWidget::mouseReleaseEvent(event);
}

void SkinWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    const bool resizable = m_resizeBorder > 0 && minimumSize() != maximumSize();
    if (resizable && inCaption(event->position().toPoint())) {
        isMaximized() ? showNormal() : showMaximized();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

} // namespace kelo::ui
