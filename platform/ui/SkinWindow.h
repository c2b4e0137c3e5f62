#pragma once

#include "platform/ui/SkinView.h"

#include <QPointer>

class QEventLoop;

namespace kelo::ui {

// The base of every window: a frameless top-level SkinView with its own caption strip.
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
// After loading, the window takes the window properties of the layout's root widget — "captionHeight"
// (pixels from the top that drag the window; -1 for the whole window), "captionInset" (pixels left out at
// both ends of the caption), "shadow" (bool; drawn only where the window system shows translucent windows,
// see canShowTranslucency(), else the body's own border is the window's edge), "resizeBorder" (pixels;
// 0 = not resizable), "escapeButton" and "defaultButton" (names of the buttons that Esc and Enter press),
// minimumSize, maximumSize, windowTitle — and then calls initWindow(). showWindow() and exec() create the
// window first. The caption buttons "minbtn", "maxbtn" and "restorebtn" work by themselves; closing is the
// window's choice.
class SkinWindow : public SkinView
{
    Q_OBJECT
public:
    enum class Kind {
        App, // a window of its own with a taskbar entry
        Tool, // no taskbar entry; stays above its owner
        Popup, // a drop-down: no taskbar entry, closes when the user clicks elsewhere
    };

    explicit SkinWindow(QWidget *owner = nullptr);
    ~SkinWindow() override;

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
    // A drag by the caption ended (only seen for drags the window follows itself, see systemMove()).
    void dragFinished();

protected:
    // After the layout is loaded and the window shaped: find controls, register handlers, fill texts.
    virtual void initWindow() { }

    // Whether caption drags are left to the window system (true) or followed by the window itself, which
    // then knows where each drag ends (dragFinished()).
    virtual bool systemMove() const { return true; }

    void initView() final { initWindow(); }
    void bodyLoaded() override;

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    // Esc presses the layout's "escapeButton"; Enter presses the push button that has the focus, else the
    // "defaultButton". Keys that a control takes itself (Enter in a multi-line edit) never get here.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void applyFlags();
    void wireCaptionButtons();
    void updateCaptionButtons();
    int shadowMargin() const;
    bool inCaption(const QPoint &pos) const;
    Qt::Edges resizeEdges(const QPoint &pos) const;

    Kind m_kind = Kind::App;
    bool m_topmost = false;
    bool m_shadow = false;
    int m_captionHeight = 0;
    int m_captionInset = 0;
    int m_resizeBorder = 0;
    QString m_escapeButton;
    QString m_defaultButton;
    int m_result = 0;
    QPointer<QEventLoop> m_loop;
    QPoint m_dragOffset;
    bool m_manualDrag = false;
};

} // namespace kelo::ui
