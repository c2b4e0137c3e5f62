#pragma once

#include "platform/ui/Notification.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QTimer;

namespace kelo::ui {

class NotificationRouter;

// A widget built from a skin layout, with its controls by name and their notifications: the base of every
// window (SkinWindow) and of the views that live inside a window with layouts and logic of their own (the
// class window's views, a downloads view).
//
// create() loads ":/skin/<layoutName()>.ui" (custom tags through createControl, then the ControlRegistry)
// as the body and then calls initView(); showing the widget creates it first when needed. Each control
// reports to the nearest view or window that loaded it: notify() receives it, and the default notify()
// runs the handlers registered with on()/onClick().
//
// A page of a stacked widget whose "pageLayout" property names a layout is built from it when it first
// becomes the current page (or by loadPage()); pageLoaded() then lets the view find its controls. Pages the
// user may never see so cost nothing while the view opens.
class SkinView : public QWidget
{
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification &)>;

    explicit SkinView(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~SkinView() override;

    // Loads the layout once; false (reported) when it cannot be loaded.
    bool create();
    bool isCreated() const { return m_body != nullptr; }
    QWidget *body() const { return m_body; }

    // The control of that name; a missing one is reported (class, layout and name) and gives nullptr.
    template<typename T = QWidget> T *find(const QString &name) const
    {
        T *control = findOptional<T>(name);
        if (!control)
            reportMissing(name, T::staticMetaObject.className());
        return control;
    }
    // The same for controls that a layout may lack: no report.
    template<typename T = QWidget> T *findOptional(const QString &name) const
    {
        return m_body ? m_body->findChild<T *>(name) : nullptr;
    }

    // Handlers by notification and control name; an empty name matches every control.
    void on(Notify type, const QString &name, Handler handler);
    // A click handler; with debounce the button is held off for 100 ms after each click.
    void onClick(const QString &name, std::function<void()> handler, bool debounce = false);

    // Loads a further layout (a list row, a panel) with this view's tags; its controls report to this view.
    QWidget *loadItem(const QString &layoutName, QWidget *parent);
    // Routes controls built in code, and everything inside them, to this view.
    void attachControls(QWidget *root);

    // "timer" notifications for a control: `id` every `intervalMs` until killed.
    void setNotifyTimer(const QString &name, int id, int intervalMs);
    void killNotifyTimer(const QString &name, int id);

protected:
    virtual QString layoutName() const = 0;
    // Answers the view's own layout tags; nullptr for tags it does not know.
    virtual QWidget *createControl(const QString &tag, QWidget *parent);
    // After the body is loaded and routed: find controls, register handlers, fill texts.
    virtual void initView() { }
    virtual void notify(const Notification &notification);
    // Between loading and initView(): for bases that shape themselves after the layout (SkinWindow).
    virtual void bodyLoaded() { }
    // A page named by a "pageLayout" property was just built (its controls report to this view).
    virtual void pageLoaded(const QString &pageName) { Q_UNUSED(pageName) }
    // Builds that page now if it is still waiting for its first show; false when there is no such page.
    bool loadPage(const QString &pageName);
    // Lays out every control now, before the widget is shown (a hidden widget only does so when shown), so
    // that code can measure controls while it sets itself up.
    void settleLayout();

    void showEvent(QShowEvent *event) override;

private:
    struct Entry
    {
        Notify type;
        Handler handler;
    };

    void reportMissing(const QString &name, const char *kind) const;
    void deferPages();
    void buildPage(QWidget *page);

    QWidget *m_body = nullptr;
    NotificationRouter *m_router = nullptr;
    QMultiHash<QString, Entry> m_handlers;
    QHash<QString, QTimer *> m_timers;
};

} // namespace kelo::ui
