/*
 * Base of windows built from a named layout. create loads the layout through LayoutLoader
 * (subclasses may make custom controls in createControl), puts it in the view, routes its
 * controls' notifications into notify, and builds stacked pages that carry a "pageLayout" property
 * only once they become current; bodyLoaded, initView and pageLoaded run after those steps. notify
 * hands each notification to the handlers registered with on or onClick for that control name and
 * type, and named timers feed the same path. showEvent calls create, so showing a view is enough
 * to build it.
 */
#include "platform/ui/SkinView.h"

#include "platform/ui/ClickDebounce.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/NotificationRouter.h"
#include "platform/ui/UiFault.h"

#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kelo::ui {

namespace {

const char *const kPageLayout = "pageLayout";

// One key per name and id: ("clock", 2) gives "clock#2", so one control can have several timers.
QString timerKey(const QString &name, int id)
{
    return name + QLatin1Char('#') + QString::number(id);
}

void activateTree(QWidget *widget)
{
    // invalidate before activate makes the layout compute again even if it counts itself up to
    // date.
    if (QLayout *layout = widget->layout()) {
        layout->invalidate();
        layout->activate();
    }
    // Direct children only, so the recursion reaches each widget once.
    const auto children = widget->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children)
        activateTree(child);
}

} // namespace

SkinView::SkinView(QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent, flags)
{
    // A QObject child of the view; its sink forwards every notification to notify.
    m_router = new NotificationRouter([this](const Notification &n) { notify(n); }, this);
}

SkinView::~SkinView()
{
    // Controls still send focus changes while QWidget tears the tree down; nothing may reach notify() then.
    delete m_router;
    // The explicit delete also takes the router out of the children, so QObject's own teardown
    // does not delete it again.
    m_router = nullptr;
}

bool SkinView::create()
{
    // Already built: later calls, as from each showEvent, do nothing.
    if (m_body)
        return true;
    LayoutLoader loader([this](const QString &tag, QWidget *parent) { return createControl(tag, parent); });
    QWidget *body = loader.loadLayout(layoutName(), this);
    // m_body stays null on failure, so the next show tries again.
    if (!body)
        return false;
    // Taken before the layout adds the body, since that may resize it; the view is then sized to
    // the layout's own size.
    const QSize layoutSize = body->size();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(body);
    if (isVisible()) // created while being shown: no frame without the body
        body->show();
    m_body = body;
    resize(layoutSize);
    m_router->attach(m_body);
    // The current page of each stack is built here, before bodyLoaded and initView, so those find
    // its controls; the other pages wait until shown.
    deferPages();
    bodyLoaded();
    initView();
    return true;
}

void SkinView::deferPages()
{
    const auto stacks = m_body->findChildren<QStackedWidget *>();
    for (QStackedWidget *stack : stacks) {
        for (int i = 0; i < stack->count(); ++i) {
            QWidget *page = stack->widget(i);
            // Pages without a layout, or already built (emptied property), are skipped.
            if (page->property(kPageLayout).toString().isEmpty())
                continue;
            // The page is the context object, so the connection ends with it; after the first
            // build, buildPage returns at once.
            connect(stack, &QStackedWidget::currentChanged, page, [this, page, stack] {
                if (stack->currentWidget() == page)
                    buildPage(page);
            });
            if (stack->currentWidget() == page)
                buildPage(page);
        }
    }
}

bool SkinView::loadPage(const QString &pageName)
{
    QWidget *page = findOptional(pageName);
    // isValid, not isEmpty: a page built already is accepted and gives true without being built
    // again.
    if (!page || !page->property(kPageLayout).isValid())
        return false;
    buildPage(page);
    return true;
}

void SkinView::buildPage(QWidget *page)
{
    const QString layoutName = page->property(kPageLayout).toString();
    if (layoutName.isEmpty())
        return; // built already
    // Cleared before loading, so a page is built at most once, even when loading fails and leaves
    // it empty.
    page->setProperty(kPageLayout, QString());
    QWidget *content = loadItem(layoutName, page);
    if (!content)
        return;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(content);
    content->show();
    pageLoaded(page->objectName());
}

QWidget *SkinView::createControl(const QString &, QWidget *)
{
    return nullptr;
}

void SkinView::reportMissing(const QString &name, const char *kind) const
{
    reportUiFault(QStringLiteral("[%1] layout [%2]: no control [%3] of kind [%4]")
                      .arg(QString::fromLatin1(metaObject()->className()), layoutName(), name,
                           QString::fromLatin1(kind)));
}

void SkinView::settleLayout()
{
    // Forces every layout from this view down to compute its geometry now.
    activateTree(this);
}

void SkinView::on(Notify type, const QString &name, Handler handler)
{
    m_handlers.insert(name, Entry {type, std::move(handler)});
}

void SkinView::onClick(const QString &name, std::function<void()> handler, bool debounce)
{
    on(Notify::Click, name, [handler = std::move(handler), debounce](const Notification &n) {
        // The sender goes to holdOff before the handler runs.
        if (debounce)
            holdOff(n.sender);
        handler();
    });
}

void SkinView::notify(const Notification &notification)
{
    // Copies: a handler may register or remove handlers, or close the window.
    const QList<Entry> named = m_handlers.values(notification.name);
    // Handlers registered under an empty name also get every named notification, after the named
    // handlers; a notification without a name reaches them only once.
    const QList<Entry> any = notification.name.isEmpty() ? QList<Entry>() : m_handlers.values(QString());
    for (const QList<Entry> *entries : {&named, &any}) {
        for (const Entry &entry : *entries) {
            if (entry.type == notification.type)
                entry.handler(notification);
        }
    }
}

QWidget *SkinView::loadItem(const QString &layoutName, QWidget *parent)
{
    LayoutLoader loader([this](const QString &tag, QWidget *p) { return createControl(tag, p); });
    QWidget *item = loader.loadLayout(layoutName, parent);
    attachControls(item);
    return item;
}

void SkinView::attachControls(QWidget *root)
{
    m_router->attach(root);
}

void SkinView::setNotifyTimer(const QString &name, int id, int intervalMs)
{
    const QString key = timerKey(name, id);
    // An existing timer is restarted with the new interval rather than doubled.
    QTimer *timer = m_timers.value(key);
    if (!timer) {
        timer = new QTimer(this);
        m_timers.insert(key, timer);
        connect(timer, &QTimer::timeout, this, [this, name, id] {
            Notification n;
            n.type = Notify::Timer;
            n.name = name;
            // The sender is looked up at each tick and is null when no control has that name;
            // index carries the timer id.
            n.sender = findOptional(name);
            n.index = id;
            notify(n);
        });
    }
    timer->start(intervalMs);
}

void SkinView::killNotifyTimer(const QString &name, int id)
{
    // take removes the entry, so an unknown key does nothing; deleteLater lets a handler kill the
    // very timer whose timeout is running.
    if (QTimer *timer = m_timers.take(timerKey(name, id)))
        timer->deleteLater();
}

void SkinView::showEvent(QShowEvent *event)
{
    // The layout is built on the first show at the latest.
    create();
    QWidget::showEvent(event);
}

} // namespace kelo::ui
