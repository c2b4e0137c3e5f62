#pragma once

#include "controls/capture/CaptureModel.h"
#include "controls/capture/DesktopGrab.h"

#include <QRegion>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QFrame;
class QIcon;

namespace kelo::capture {
class X11Freeze;
}

// The screenshot tool: a full-screen window over the whole virtual screen showing a frozen picture of the
// desktop. The user drags a selection (the window under the cursor is outlined where the platform can list
// windows), moves and resizes it, draws on it and then sends, copies or saves it. Esc or a right click before
// a selection closes it without a result.
//
//   auto *capture = new CScrCaptureWnd(chatWindow);
//   capture->setAttribute(Qt::WA_DeleteOnClose);
//   capture->setImageFolder(accountImageFolder);
//   connect(capture, &CScrCaptureWnd::pictureReady, composer, &Composer::insertPictureFile);
//   capture->showCapture();
//
// On X11 the frozen picture stays on the X server, which paints it (shaded) as the window's background the
// moment the window maps; its pixels come to the tool with the first paint. Where the platform gives no
// picture of the screen (Wayland), the picture comes from the desktop portal.
//
// Keys: Enter sends, Ctrl+Z undoes, Ctrl+C copies, Ctrl+S saves, Esc cancels.
class CScrCaptureWnd : public QWidget
{
    Q_OBJECT
public:
    // Asks for a path to save to, proposing `proposed`; empty when the user declines.
    using SavePathChooser = std::function<QString(QWidget *parent, const QString &proposed)>;

    // Freezes the desktop now.
    explicit CScrCaptureWnd(QWidget *owner = nullptr);
    // With a picture given instead of a grab.
    explicit CScrCaptureWnd(kelo::capture::DesktopPicture picture, QWidget *owner = nullptr);
    ~CScrCaptureWnd() override;

    // The folder where "send" writes its PNG file (created when missing).
    void setImageFolder(const QString &folder) { m_imageFolder = folder; }
    void setSavePathChooser(SavePathChooser chooser) { m_chooseSavePath = std::move(chooser); }
    // Windows to outline while picking (virtual-screen coordinates, topmost first); the constructor that
    // grabs lists them itself where the platform allows.
    void setWindowRects(const QList<QRect> &windows);

    // Shows the window over the virtual screen. Without a picture (Wayland), asks the desktop portal for one
    // first and shows it when it comes; when none comes the window closes (finished()), after a message unless
    // the user declined in the portal.
    void showCapture();

    // The model; its frozen picture is there from the first paint on.
    const kelo::capture::CaptureModel &model() const { return m_model; }
    // The bars, made with the first selection (nullptr before).
    QWidget *toolBar() const { return m_tools; }
    QWidget *penBar() const { return m_pens; }

    // The finishing actions of the tool bar.
    void send();
    void copyToClipboard();
    void saveAs();
    void cancel();

signals:
    // "Send": the picture and, when an image folder is set, the PNG file written there.
    void pictureReady(const QImage &image, const QString &path);
    void saved(const QString &path);
    // The window closed, with or without a result.
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void askPortal();
    void takePixels();
    void barKeys(QWidget *bar, int columns);
    void buildToolBar();
    void buildPenBar();
    QAbstractButton *addButton(QWidget *bar, const char *name, const QIcon &icon, const QString &label,
                               const QString &tip);
    void chooseTool(kelo::capture::Tool tool);
    void chooseColor(const QColor &color);
    void placeBars();
    void updateCursor(QPoint pos);
    void paintFrame(QPainter &painter) const;
    void paintMagnifier(QPainter &painter) const;
    bool showsMagnifier() const;
    QRegion decorations() const;
    void refresh();

    kelo::capture::CaptureModel m_model;
    std::unique_ptr<kelo::capture::X11Freeze> m_freeze; // until the frozen picture's pixels are taken
    QRegion m_decorated; // where the last paint drew over the darkened picture
    QRect m_geometry; // the virtual screen
    QString m_imageFolder;
    SavePathChooser m_chooseSavePath;
    QPoint m_cursor;
    QWidget *m_tools = nullptr;
    QWidget *m_pens = nullptr;
    QFrame *m_swatch = nullptr;
    bool m_finished = false;
};
