#pragma once

#include "platform/ui/Notification.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>

class QEventLoop;
class QTimer;

namespace kelo::ui {

class NotificationRouter;

// The base of every window: a frameless top-level window whose content (the "body") is a layout of the skin.
//
//   class CMessageBoxWnd : public kelo::ui::SkinWindow {
//       Q_OBJECT
//   protected:
//       QString layoutName() const override { return QStringLiteral("MessageBox_Wnd"); }
//       void initWindow() override { onClick("btn_close", [this] { done(0); }); }
//   };
//   CMessageBoxWnd box(parent);
//   int result = box.exec();
//
// create() loads ":/skin/<layoutName()>.ui" (custom tags through createControl, then the ControlRegistry),
// applies the window properties of the layout's root widget — "captionHeight" (pixels from the top that
// drag the window; -1 for the whole window), "captionInset" (pixels left out at both ends of the caption),
// "shadow" (bool), "resizeBorder" (pixels; 0 = not resizable), minimumSize, maximumSize, windowTitle — and
// then calls initWindow(). show(), showWindow() and exec() create the window first when needed.
//
// Controls report to notify(); the default notify() runs the handlers registered with on()/onClick().
// The caption buttons "minbtn", "maxbtn" and "restorebtn" work by themselves; closing is the window's choice.
class SkinWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Kind {
        App, // a window of its own with a taskbar entry
        Tool, // no taskbar entry; stays above its owner
        Popup, // a drop-down: no taskbar entry, closes when the user clicks elsewhere
    };
    using Handler = std::function<void(const Notification &)>;

    explicit SkinWindow(QWidget *owner = nullptr);
    ~SkinWindow() override;

    bool create();
    bool isCreated() const { return m_body != nullptr; }
    QWidget *body() const { return m_body; }

    // The control of that name; a missing one is reported (window, layout and name) and gives nullptr.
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

    // Loads a further layout (a list row, a panel) with this window's tags; its controls report to this
    // window.
    QWidget *loadItem(const QString &layoutName, QWidget *parent);
    // Routes controls built in code, and everything inside them, to this window.
    void attachControls(QWidget *root);

    // "timer" notifications for a control: `id` every `intervalMs` until killed.
    void setNotifyTimer(const QString &name, int id, int intervalMs);
    void killNotifyTimer(const QString &name, int id);

    void setKind(Kind kind);
    void setTopmost(bool on);
    // Over the owner when it is visible, else in the middle of the screen's work area.
    void centerOverOwner();

    void showWindow();
    // Modal run: shows the window (centred over its owner, which it blocks) and returns the value given to
    // done(), or 0 when the window was closed otherwise. Events keep flowing; the caller owns the window.
    int exec();
    // Ends the window with a result: ends a modal run, emits finished(), closes.
    void done(int result);
    int result() const { return m_result; }

signals:
    void finished(int result);

protected:
    virtual QString layoutName() const = 0;
    // Answers the window's own layout tags; nullptr for tags it does not know.
    virtual QWidget *createControl(const QString &tag, QWidget *parent);
    virtual void initWindow() { }
    virtual void notify(const Notification &notification);
    // Lays out every control now, before the window is shown (a hidden window only does so when shown), so
    // that a window can measure its controls while it sets itself up.
    void settleLayout();

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Entry
    {
        Notify type;
        Handler handler;
    };

    void reportMissing(const QString &name, const char *kind) const;
    void applyFrame();
    void applyFlags();
    void wireCaptionButtons();
    void updateCaptionButtons();
    int shadowMargin() const;
    bool inCaption(const QPoint &pos) const;
    Qt::Edges resizeEdges(const QPoint &pos) const;

    QWidget *m_body = nullptr;
    NotificationRouter *m_router = nullptr;
    QMultiHash<QString, Entry> m_handlers;
    QHash<QString, QTimer *> m_timers;
    Kind m_kind = Kind::App;
    bool m_topmost = false;
    bool m_shadow = false;
    int m_captionHeight = 0;
    int m_captionInset = 0;
    int m_resizeBorder = 0;
    int m_result = 0;
    QPointer<QEventLoop> m_loop;
    QPoint m_dragOffset;
    bool m_manualDrag = false;
};

} // namespace kelo::ui
