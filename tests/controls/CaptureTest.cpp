/*
 * Exercises the screen-capture tool at three levels: the CaptureModel on its own (selection,
 * window outlines, shapes, undo), the layout helpers for the magnifier and the bars, and the
 * CScrCaptureWnd and CClipImageWnd windows driven by synthetic mouse and key events. Helpers in
 * the anonymous namespace build a known desktop picture and drive the model, so expected pixels
 * can be compared exactly against frozenPicture(). FakeScreenshotPortal runs a private dbus-daemon
 * and answers portal screenshot calls. CaptureTest holds one as a member and starts it in
 * initTestCase, before anything opens the session bus. The X11 case runs this executable again on
 * its own Xvfb server when the current platform is not xcb.
 */
#include "controls/capture/CClipImageWnd.h"
#include "controls/capture/CScrCaptureWnd.h"
#include "controls/capture/CaptureLayout.h"
#include "controls/capture/CaptureModel.h"
#include "controls/capture/ClipPreview.h"
#include "controls/CMessageBoxWnd.h"
#include "controls/Controls.h"
#include "platform/ui/Skin.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

#include <xcb/xcb.h>

using kelo::capture::CaptureModel;
using kelo::capture::Grip;
using kelo::capture::Tool;

// Registers Tool with the meta-type system so QTest::addColumn<Tool> and QFETCH can carry it
// through the drawsShapes data table.
Q_DECLARE_METATYPE(Tool)

namespace {

// Logical size of the single test screen; the model tests expect selections, shapes and the
// magnifier to stay inside this 400 × 300 area.
constexpr QSize kScreen(400, 300);
// Shapes drawn without any setPenColor call are expected to come out close to this colour, so it
// must match the model's default pen colour within the close() tolerance.
const QColor kRed(0xfb, 0x38, 0x38);
// Set through setPenColor in colourChangesOnlyLaterShapes, and expected from the "line_col6"
// button in enterSendsTheDrawnSelection.
const QColor kBlue(0x38, 0x5a, 0xd3);

// A desktop where every pixel differs from its neighbours and from the pen colours.
QImage frozenPicture()
{
    QImage image(kScreen, QImage::Format_RGB32);
    // Red rises with x and green with y across 0..255, while blue stays at 200; e.g. (200, 150)
    // becomes (127, 127, 200). With blue fixed that high, no pixel is near kRed.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 255 / kScreen.width(), y * 255 / kScreen.height(), 200));
    }
    return image;
}

// Presses, moves through the midpoint and then to the end, and releases, so the model sees at
// least one intermediate move as in a real drag; from == to amounts to a plain click.
void drag(CaptureModel &model, QPoint from, QPoint to)
{
    model.press(from);
    model.move((from + to) / 2);
    model.move(to);
    model.release(to);
}

// The pixel of the rendered selection at a screen position.
QColor renderedAt(const CaptureModel &model, const QImage &rendered, QPoint screenPos)
{
    // Rendered images start at the selection's top-left, so screen (60, 75) with selection (50,
    // 50, 200, 150) reads rendered pixel (10, 25); this holds while render() has one pixel per
    // screen unit, as with frozenPicture().
    return rendered.pixelColor(screenPos - model.selection().topLeft());
}

bool close(const QColor &a, const QColor &b, int tolerance = 48)
{
    // Sums the absolute channel differences and ignores alpha; e.g. (0xf0, 0x38, 0x38) differs
    // from kRed by 11 and passes the default tolerance of 48, which leaves room for antialiasing.
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// A model with the selection (50, 50, 200, 150).
CaptureModel selectedModel()
{
    // The drag from (50, 50) to (250, 200) gives a 200 × 150 selection whose last pixel is (249,
    // 199); the model is returned by value.
    CaptureModel model(frozenPicture());
    drag(model, QPoint(50, 50), QPoint(250, 200));
    return model;
}

// Left half red, right half blue.
QString writePicture(const QString &folder, const QString &name, QSize size)
{
    // Blue with a red left half, so after scaling or turning, the place where red ends up shows
    // the orientation.
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(QRect(0, 0, size.width() / 2, size.height()), Qt::red);
    const QString path = QDir(folder).filePath(name);
    // An empty string signals a failed save; callers QVERIFY a non-empty path before using it.
    return image.save(path) ? path : QString();
}

// A JPEG photo stored sideways: its EXIF orientation 6 says "turn a quarter clockwise to show".
QString writeSidewaysPhoto(const QString &folder, QSize stored)
{
    // Same half-and-half layout as writePicture, so the thumbnail's rotation can be read from
    // where the red half lands.
    QImage image(stored, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(QRect(0, 0, stored.width() / 2, stored.height()), Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // Encoded into memory first so the extra segment can be spliced into the byte stream before
    // anything is written.
    image.save(&buffer, "JPEG");
    // The segment bytes are fixed; clipPreviewTurnsRotatedPhotosUpright checks through
    // QImageReader::transformation() that they are read as a 90-degree turn before testing the
    // preview.
    const QByteArray exif = QByteArray::fromHex("ffe10022" "457869660000" "4d4d002a00000008" "0001"
                                                "011200030000000100060000" "00000000");
    jpeg.insert(2, exif); // right after the start-of-image marker
    QFile file(QDir(folder).filePath(QStringLiteral("sideways.jpg")));
    // Either an open failure or a short write returns an empty path.
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
        return {};
    return file.fileName();
}

} // namespace

// A session bus of the test's own (nothing activatable on it) and on it a stand-in for the desktop portal's
// screenshot service: each call answers on its request object with the configured response and picture.
class FakeScreenshotPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    // Response code sent in the Request.Response signal; tests set 0 for a delivered picture and 1
    // or 2 for the declined and failed rows.
    uint response = 0;
    // Sent as the "uri" entry of the results map, even when empty.
    QString uri;
    // Options of the most recent Screenshot call, kept so a test can check what the client asked
    // for, such as "interactive".
    QVariantMap lastOptions;

    ~FakeScreenshotPortal() override
    {
        // Kills the daemon only while it runs, and waits so the process is reaped before the
        // QProcess member is destroyed.
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished();
        }
    }

    // Starts the bus and points the process's session bus at it; call before anything uses the session bus.
    bool start()
    {
        // The config lives in the temporary directory, and the bus socket is created there too
        // (unix:tmpdir), so both go away with this object.
        const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // The policy lets any connection own any name and send anywhere, which both the portal's
        // name registration and the tool's calls need; EXTERNAL authenticates by the peer's
        // credentials on the unix socket.
        file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:tmpdir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                       .arg(m_dir.path())
                       .toUtf8());
        file.close();
        // --nofork keeps the daemon as this QProcess child so kill() reaches it; --print-address=1
        // writes the bus address to standard output, which is read just below.
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"), QStringLiteral("--config-file=") + config});
        // Waits up to 10 s for the address line; without it the bus cannot be reached and start()
        // reports failure.
        if (!m_daemon.waitForStarted() || !m_daemon.waitForReadyRead(10000))
            return false;
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // Setting the variable before the first use of the session bus makes
        // QDBusConnection::sessionBus(), and so the code under test, connect to this daemon rather
        // than the desktop's.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        // A separate named connection serves the portal side, so the tool's calls travel over the
        // bus to it like calls to any other service.
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, QStringLiteral("fake-portal")));
        // ExportAllSlots makes the public slot Screenshot callable under the interface named by
        // Q_CLASSINFO.
        return m_bus->isConnected()
            && m_bus->registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::ExportAllSlots);
    }

    // Owns or releases the portal's well-known name; with it released, portal calls have no
    // receiver, which the "no portal" row relies on. Returns whether the bus accepted the change.
    bool setRegistered(bool registered)
    {
        const QString name = QStringLiteral("org.freedesktop.portal.Desktop");
        return registered ? m_bus->registerService(name) : m_bus->unregisterService(name);
    }

public slots:
    // The trailing QDBusMessage parameter makes Qt pass in the incoming call, whose sender is
    // needed for the request path; the first argument is ignored.
    QDBusObjectPath Screenshot(const QString &, const QVariantMap &options, const QDBusMessage &call)
    {
        lastOptions = options;
        // The request path is built from the caller's unique name without its leading ':' and with
        // dots turned into underscores, plus the caller's handle_token; e.g. ":1.42" with token
        // "t1" gives .../request/1_42/t1.
        QString sender = call.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                 .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        // The Response signal is sent from the event loop after this slot has replied, so the
        // caller holds the request path, and can be listening on it, before the answer arrives.
        QTimer::singleShot(0, this, [this, path] {
            QDBusMessage answer =
                QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            // Signal arguments: the uint response code, then a results map holding only "uri".
            answer << response << QVariantMap {{QStringLiteral("uri"), uri}};
            m_bus->send(answer);
        });
        return QDBusObjectPath(path);
    }

private:
    // Holds bus.conf and the daemon's socket; declared first, it is destroyed after the daemon and
    // the connection.
    QTemporaryDir m_dir;
    QProcess m_daemon;
    // Null until start() runs; setRegistered and Screenshot assume start() succeeded.
    std::unique_ptr<QDBusConnection> m_bus;
};

// QtTest calls the private slots in declaration order, and each *_data slot supplies rows for the
// slot of the same name. m_portal lives as long as the test object, so its bus serves the whole
// run.
class CaptureTest : public QObject
{
    Q_OBJECT
    FakeScreenshotPortal m_portal;

private slots:
    // The portal bus starts first so the session-bus address is in place before any code could
    // open the session bus; the skin and controls are installed once for all the window tests.
    void initTestCase()
    {
        QVERIFY(m_portal.start());
        kelo::ui::skin::install(*qApp);
        kelo::controls::registerControls();
    }

    void selectionByDrag_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        // A null QRect marks rows where no selection should exist.
        QTest::addColumn<QRect>("selection"); // null: nothing selected
        QTest::newRow("down-right") << QPoint(10, 10) << QPoint(110, 60) << QRect(10, 10, 100, 50);
        QTest::newRow("up-left") << QPoint(110, 60) << QPoint(10, 10) << QRect(10, 10, 100, 50);
        // A drag past the corner is cut at the 400 × 300 screen: (350, 250) to (399, 299) gives 50
        // × 50.
        QTest::newRow("past the screen's corner") << QPoint(350, 250) << QPoint(900, 900) << QRect(350, 250, 50, 50);
        // A click, and the next two drags, which have no extent in one direction, are expected to
        // leave no selection at all.
        QTest::newRow("click") << QPoint(50, 50) << QPoint(50, 50) << QRect();
        QTest::newRow("horizontal only") << QPoint(10, 10) << QPoint(110, 10) << QRect();
        QTest::newRow("vertical only") << QPoint(10, 10) << QPoint(10, 110) << QRect();
    }

    void selectionByDrag()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        QFETCH(QRect, selection);
        CaptureModel model(frozenPicture());
        drag(model, from, to);
        // hasSelection must agree with the table; without a selection render() must return a null
        // image.
        QCOMPARE(model.hasSelection(), !selection.isNull());
        if (selection.isNull()) {
            QVERIFY(model.render().isNull());
            return;
        }
        QCOMPARE(model.selection(), selection);
        // With nothing drawn, the rendered selection must equal the same area of the frozen
        // picture pixel for pixel.
        QCOMPARE(model.render(), frozenPicture().copy(selection));
    }

    // A screen left of the primary one (negative origin) and a primary one at twice the pixel density.
    void frozenPictureSpansEveryScreen()
    {
        // Left screen 200 × 150 at one pixel per unit; the primary is 400 × 300 logical, stored as
        // 800 × 600 pixels, i.e. ratio 2.
        QImage left(200, 150, QImage::Format_RGB32);
        left.fill(Qt::red);
        QImage primary(800, 600, QImage::Format_RGB32);
        primary.fill(Qt::green);
        const kelo::capture::DesktopPicture desktop =
            kelo::capture::composeDesktop({{QRect(-200, 0, 200, 150), left}, {QRect(0, 0, 400, 300), primary}});
        // The union of (-200, 0, 200, 150) and (0, 0, 400, 300) is (-200, 0, 600, 300); at the
        // higher ratio 2 that is 1200 × 600 pixels.
        QCOMPARE(desktop.geometry, QRect(-200, 0, 600, 300));
        QCOMPARE(desktop.image.size(), QSize(1200, 600));
        QCOMPARE(desktop.image.devicePixelRatio(), 2.0);
        QCOMPARE(desktop.image.pixelColor(10, 10), QColor(Qt::red));
        // The left screen is scaled up to 400 × 300 image pixels, so (390, 290) is still red.
        QCOMPARE(desktop.image.pixelColor(390, 290), QColor(Qt::red));
        QCOMPARE(desktop.image.pixelColor(10, 500), QColor(Qt::black)); // below the smaller screen
        // Image x 401 is logical x 200.5 from the desktop's left edge, just inside the primary
        // screen, so green.
        QCOMPARE(desktop.image.pixelColor(401, 0), QColor(Qt::green));
        QCOMPARE(desktop.image.pixelColor(1199, 599), QColor(Qt::green));

        // A selection across both screens renders at the higher density.
        CaptureModel model(desktop.image);
        // Model coordinates start at the desktop's left edge: (150, 100) to (250, 120) spans
        // logical x 150–250 and crosses the screen boundary at 200.
        drag(model, QPoint(150, 100), QPoint(250, 120));
        const QImage rendered = model.render();
        // 100 × 20 logical units at ratio 2 make 200 × 40 pixels.
        QCOMPARE(rendered.size(), QSize(200, 40));
        QCOMPARE(rendered.pixelColor(10, 10), QColor(Qt::red));
        // Rendered x 150 is 75 units into the selection, logical x 225, which lies on the primary
        // screen.
        QCOMPARE(rendered.pixelColor(150, 10), QColor(Qt::green));

        // A screen with a null picture makes the composed image null.
        QVERIFY(kelo::capture::composeDesktop({{QRect(0, 0, 400, 300), QImage()}}).image.isNull());
    }

    void outlinesWindowUnderCursorWhilePicking()
    {
        CaptureModel model(frozenPicture());
        const QRect child(60, 60, 40, 40);
        const QRect parent(50, 50, 200, 150);
        const QRect offScreen(350, 250, 200, 200);
        // Order matters: the child comes before its parent, so the innermost window is found
        // first.
        model.setWindowRects({child, parent, offScreen});
        model.move(QPoint(70, 70));
        // (70, 70) lies in both the child and the parent; the child, listed first, is outlined.
        QCOMPARE(model.outline(), child);
        model.move(QPoint(200, 180));
        QCOMPARE(model.outline(), parent);
        model.move(QPoint(380, 280));
        // The off-screen window is cut to the screen: (350, 250, 200, 200) ∩ (0, 0, 400, 300) =
        // (350, 250, 50, 50).
        QCOMPARE(model.outline(), QRect(350, 250, 50, 50));
        model.move(QPoint(5, 5));
        // No listed window contains (5, 5), so the outline is empty.
        QVERIFY(model.outline().isEmpty());
        // A press starts a selection drag, after which the outline stops tracking windows.
        model.press(QPoint(20, 20));
        model.move(QPoint(40, 30));
        QCOMPARE(model.outline(), QRect(20, 20, 20, 10)); // the rectangle being dragged
    }

    void drawsShapes_data()
    {
        QTest::addColumn<Tool>("tool");
        QTest::addColumn<int>("width");
        QTest::addColumn<QList<QPoint>>("path"); // press, moves, release
        QTest::addColumn<QList<QPoint>>("painted");
        QTest::addColumn<QList<QPoint>>("untouched");
        // Width-1 rectangle from (60, 60) to (100, 90): points on its four edges get painted,
        // while its centre (80, 75) and the pixels just outside each edge keep the desktop colour.
        QTest::newRow("rectangle") << Tool::Rectangle << 1 << QList<QPoint> {{60, 60}, {100, 90}}
                                   << QList<QPoint> {{60, 60}, {60, 75}, {80, 90}, {100, 90}}
                                   << QList<QPoint> {{80, 75}, {59, 75}, {101, 75}, {80, 91}};
        // A width-3 ellipse in the box (60, 60)–(140, 100) touches the box at the midpoints of its
        // sides around the centre (100, 80); the centre and points just inside the box corners
        // stay untouched.
        QTest::newRow("ellipse") << Tool::Ellipse << 3 << QList<QPoint> {{60, 60}, {140, 100}}
                                 << QList<QPoint> {{60, 80}, {140, 80}, {100, 60}, {100, 100}}
                                 << QList<QPoint> {{100, 80}, {62, 62}, {138, 98}};
        // Right to left: the head (wide) sits at the release point, the start is a thin tail.
        QTest::newRow("arrow right to left") << Tool::Arrow << 1 << QList<QPoint> {{200, 100}, {80, 100}}
                                             << QList<QPoint> {{82, 100}, {86, 103}, {86, 97}, {150, 100}}
                                             << QList<QPoint> {{196, 104}, {196, 96}, {78, 100}}
                                             ;
        // The pen path turns a corner at (100, 150); (80, 152) lies two pixels off the first
        // stroke and must stay untouched at width 1.
        QTest::newRow("free hand") << Tool::Pen << 1 << QList<QPoint> {{60, 150}, {100, 150}, {100, 180}}
                                   << QList<QPoint> {{80, 150}, {100, 165}} << QList<QPoint> {{80, 165}, {80, 152}};
    }

    void drawsShapes()
    {
        QFETCH(Tool, tool);
        QFETCH(int, width);
        QFETCH(QList<QPoint>, path);
        QFETCH(QList<QPoint>, painted);
        QFETCH(QList<QPoint>, untouched);
        CaptureModel model = selectedModel();
        model.setTool(tool);
        model.setPenWidth(width);
        model.press(path.first());
        for (const QPoint &p : path.mid(1))
            model.move(p);
        // During the drag the model offers a preview shape; the release commits it to shapes() and
        // clears the preview.
        QVERIFY(model.preview());
        model.release(path.last());
        QCOMPARE(model.shapes().size(), 1);
        QVERIFY(!model.preview());
        const QImage rendered = model.render();
        const QImage before = frozenPicture();
        for (const QPoint &p : painted)
            QVERIFY2(close(renderedAt(model, rendered, p), kRed), qPrintable(QStringLiteral("(%1, %2) not painted: %3").arg(p.x()).arg(p.y()).arg(renderedAt(model, rendered, p).name())));
        for (const QPoint &p : untouched)
            QVERIFY2(renderedAt(model, rendered, p) == before.pixelColor(p),
                     qPrintable(QStringLiteral("(%1, %2) painted").arg(p.x()).arg(p.y())));
    }

    void shapesStayInsideTheSelection()
    {
        CaptureModel model = selectedModel(); // (50, 50) to (249, 199)
        model.setTool(Tool::Rectangle);
        // The rectangle's end is held to the selection's last pixel, (249, 199).
        drag(model, QPoint(200, 150), QPoint(390, 290));
        QCOMPARE(model.shapes().last().points, (QList<QPoint> {{200, 150}, {249, 199}}));
        model.setTool(Tool::Arrow);
        drag(model, QPoint(100, 100), QPoint(10, 10));
        // The arrow's end toward (10, 10) is expected at (52, 52), inside the frame rather than on
        // its corner.
        QCOMPARE(model.shapes().last().points, (QList<QPoint> {{100, 100}, {52, 52}}));
        model.setTool(Tool::Pen);
        model.press(QPoint(0, 0)); // outside the frame: nothing starts
        model.move(QPoint(100, 100));
        model.release(QPoint(100, 100));
        // Still two shapes: the press outside the selection started nothing.
        QCOMPARE(model.shapes().size(), 2);
    }

    void undoRestoresThePixels()
    {
        CaptureModel model = selectedModel();
        const QImage clean = model.render();
        QVERIFY(!model.undo()); // nothing to undo
        QCOMPARE(model.render(), clean);
        model.setTool(Tool::Rectangle);
        drag(model, QPoint(60, 60), QPoint(100, 90));
        const QImage oneShape = model.render();
        model.setTool(Tool::Pen);
        drag(model, QPoint(120, 120), QPoint(200, 180));
        // The pen stroke changes pixels, so the following undo has something visible to restore.
        QVERIFY(model.render() != oneShape);
        QVERIFY(model.undo());
        // Undo removes the newest shape first and restores exactly the earlier render.
        QCOMPARE(model.render(), oneShape);
        QVERIFY(model.undo());
        QCOMPARE(model.render(), clean);
    }

    void colourChangesOnlyLaterShapes()
    {
        CaptureModel model = selectedModel();
        model.setTool(Tool::Rectangle);
        drag(model, QPoint(60, 60), QPoint(100, 90));
        // The new colour applies only to shapes started afterwards; the rectangle already drawn
        // keeps the default red.
        model.setPenColor(kBlue);
        drag(model, QPoint(120, 120), QPoint(200, 180));
        const QImage rendered = model.render();
        // (60, 75) lies on the first rectangle's left edge, (120, 150) on the second's.
        QVERIFY(close(renderedAt(model, rendered, QPoint(60, 75)), kRed));
        QVERIFY(close(renderedAt(model, rendered, QPoint(120, 150)), kBlue));
    }

    void movesAndResizesTheSelection_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("to");
        QTest::addColumn<int>("grip");
        QTest::addColumn<QRect>("selection");
        // The selection starts as (100, 100, 100, 50) on a 400 × 300 screen.
        QTest::newRow("move") << QPoint(150, 125) << QPoint(170, 135) << int(Grip::Inside) << QRect(120, 110, 100, 50);
        // A move of (750, 775) would leave the screen; the 100 × 50 selection stops at (300, 250),
        // the furthest top-left that keeps it on the 400 × 300 screen.
        QTest::newRow("move past the corner") << QPoint(150, 125) << QPoint(900, 900) << int(Grip::Inside)
                                              << QRect(300, 250, 100, 50);
        // The press at (200, 150), just past the last pixel (199, 149), still grabs the
        // bottom-right grip; dragging to (250, 180) gives 150 × 80.
        QTest::newRow("bottom-right corner") << QPoint(200, 150) << QPoint(250, 180) << int(Grip::BottomRight)
                                             << QRect(100, 100, 150, 80);
        // A left-edge grip changes only x and width, so the move to y 10 is ignored: the left edge
        // goes from 100 to 80 and the width from 100 to 120.
        QTest::newRow("left edge keeps the height") << QPoint(100, 125) << QPoint(80, 10) << int(Grip::Left)
                                                    << QRect(80, 100, 120, 50);
        // Dragging the top from 100 past the bottom edge at 150 down to 170 flips the rectangle,
        // which then spans 150–170 with height 20.
        QTest::newRow("top edge past the bottom") << QPoint(150, 100) << QPoint(150, 170) << int(Grip::Top)
                                                  << QRect(100, 150, 100, 20);
        // (99, 101) lies one pixel outside the corner yet still picks the top-left grip.
        QTest::newRow("top-left corner") << QPoint(99, 101) << QPoint(0, 0) << int(Grip::TopLeft) << QRect(0, 0, 200, 150);
        // A press outside the frame grabs nothing and leaves the selection as it was.
        QTest::newRow("outside the frame") << QPoint(20, 20) << QPoint(40, 40) << int(Grip::None) << QRect(100, 100, 100, 50);
    }

    void movesAndResizesTheSelection()
    {
        QFETCH(QPoint, press);
        QFETCH(QPoint, to);
        QFETCH(int, grip);
        QFETCH(QRect, selection);
        CaptureModel model(frozenPicture());
        drag(model, QPoint(100, 100), QPoint(200, 150));
        model.press(press);
        // activeGrip is read right after the press, before any move, so the grip depends only on
        // the press point.
        QCOMPARE(int(model.activeGrip()), grip);
        model.move(to);
        model.release(to);
        QCOMPARE(model.selection(), selection);
        QCOMPARE(model.render(), frozenPicture().copy(selection));
    }

    void magnifierStaysOnTheScreen_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QPoint>("expected");
        // In the middle the view sits 20 right of and 20 below the cursor.
        QTest::newRow("middle") << QPoint(100, 100) << QPoint(120, 120);
        // Near the right or bottom edge it flips: x becomes cursor − 140 and y cursor − 110, e.g.
        // (399, 299) gives (259, 189).
        QTest::newRow("bottom-right corner") << QPoint(399, 299) << QPoint(259, 189);
        QTest::newRow("right edge") << QPoint(390, 50) << QPoint(250, 70);
        QTest::newRow("bottom edge") << QPoint(50, 295) << QPoint(70, 185);
    }

    void magnifierStaysOnTheScreen()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QPoint, expected);
        const QPoint pos = kelo::capture::magnifierPosition(cursor, kScreen);
        QCOMPARE(pos, expected);
        // The whole view, not only its corner, must lie on the screen.
        QVERIFY(QRect(QPoint(0, 0), kScreen).contains(QRect(pos, kelo::capture::kMagnifierSize)));
    }

    void magnifierShowsThePixelsAroundTheCursor()
    {
        const QImage frozen = frozenPicture();
        const QImage magnified = kelo::capture::magnifierImage(frozen, QPoint(100, 100));
        QCOMPARE(magnified.size(), kelo::capture::kMagnifierSize);
        // The corner pixel is white, a frame around the magnified area.
        QCOMPARE(magnified.pixelColor(0, 0), QColor(Qt::white));
        // The view's top-left corner shows the area's top-left pixel, (80, 85).
        QCOMPARE(magnified.pixelColor(4, 4), frozen.pixelColor(80, 85));
        // At (60, 20) the view shows its cross colour instead of a desktop pixel.
        QCOMPARE(magnified.pixelColor(60, 20), QColor(76, 195, 255)); // the cross
    }

    void barsGoBelowOrAboveTheSelection()
    {
        const QSize tools(270, 26);
        const QSize pens(246, 36);
        // Selection (100, 50, 200, 100) ends at y 150 and x 300: the tool bar is right-aligned at
        // 300 − 270 = 30, five units below at y 155, and the pen bar two below it at 155 + 26 + 2
        // = 183.
        const auto below = kelo::capture::placeBars(QRect(100, 50, 200, 100), kScreen, tools, pens);
        QCOMPARE(below.tools, QRect(QPoint(30, 155), tools));
        QCOMPARE(below.pens, QRect(QPoint(30, 183), pens));
        // With the selection ending at y 250, bars below would reach 250 + 5 + 26 + 2 + 36 = 319,
        // past the 300-high screen, so they go above: tools at 150 − 5 − 26 = 119, pens at 119 − 2
        // − 36 = 81, both at x 350 − 270 = 80.
        const auto above = kelo::capture::placeBars(QRect(150, 150, 200, 100), kScreen, tools, pens);
        QCOMPARE(above.tools, QRect(QPoint(80, 119), tools));
        QCOMPARE(above.pens, QRect(QPoint(80, 81), pens));
    }

    // The window with a known picture: drags, keys and outputs as a user meets them.
    void escapeCancelsWithoutResult()
    {
        // Built with a known picture and geometry, so no screen grab or portal call is involved.
        CScrCaptureWnd capture({frozenPicture(), QRect(QPoint(0, 0), kScreen)});
        QSignalSpy ready(&capture, &CScrCaptureWnd::pictureReady);
        QSignalSpy saved(&capture, &CScrCaptureWnd::saved);
        QSignalSpy finished(&capture, &CScrCaptureWnd::finished);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        // The chooser fails the test if Esc ever opens a save dialog.
        capture.setSavePathChooser([](QWidget *, const QString &) {
            QTest::qFail("no save dialog on Esc", __FILE__, __LINE__);
            return QString();
        });
        selectInWindow(capture);
        QTest::keyClick(&capture, Qt::Key_Escape);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!capture.isVisible());
        QCOMPARE(ready.size(), 0);
        QCOMPARE(saved.size(), 0);
        // Esc must leave the clipboard alone: the text set before is still there.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    }

    // Window outlines come in virtual-screen coordinates; this desktop starts left of the primary screen.
    void outlinesWindowsOfAScreenLeftOfThePrimary()
    {
        CScrCaptureWnd capture({frozenPicture(), QRect(QPoint(-400, 0), kScreen)});
        // Window rects are in virtual-screen coordinates, so (-350, 50) is 50 units in from this
        // desktop's left edge.
        capture.setWindowRects({QRect(-350, 50, 100, 100)});
        capture.showCapture();
        QCOMPARE(capture.geometry(), QRect(QPoint(-400, 0), kScreen));
        // Straight to the widget: the test platform has no screen at that place to route a pointer through.
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 60), QPointF(-340, 60), Qt::NoButton, Qt::NoButton, {});
        // Local (60, 60) is global (-340, 60); the model works relative to the desktop's origin,
        // so the window shows as (50, 50, 100, 100).
        QApplication::sendEvent(&capture, &move);
        QCOMPARE(capture.model().outline(), QRect(50, 50, 100, 100));
    }

    void rightClickBeforeSelectingCancels()
    {
        CScrCaptureWnd capture({frozenPicture(), QRect(QPoint(0, 0), kScreen)});
        QSignalSpy finished(&capture, &CScrCaptureWnd::finished);
        capture.showCapture();
        // With no selection yet, a right click ends the tool through finished.
        QTest::mouseClick(&capture, Qt::RightButton, {}, QPoint(50, 50));
        QCOMPARE(finished.size(), 1);
    }

    void enterSendsTheDrawnSelection()
    {
        QTemporaryDir dir;
        CScrCaptureWnd capture({frozenPicture(), QRect(QPoint(0, 0), kScreen)});
        // Pictures that are sent get written under this folder.
        capture.setImageFolder(dir.filePath(QStringLiteral("image")));
        QSignalSpy ready(&capture, &CScrCaptureWnd::pictureReady);
        selectInWindow(capture);
        QVERIFY(capture.toolBar()->isVisible());
        // The selection's bottom is at y 60, so a bar placed below it starts past 60.
        QVERIFY(capture.toolBar()->geometry().top() > 60); // below the selection
        // The pen bar appears only once a drawing tool is chosen.
        QVERIFY(!capture.penBar()->isVisible());
        QTest::mouseClick(capture.findChild<QAbstractButton *>(QStringLiteral("btn_rect")), Qt::LeftButton);
        QVERIFY(capture.penBar()->isVisible());
        // "line_col6" is expected to pick a colour close to kBlue.
        QTest::mouseClick(capture.findChild<QAbstractButton *>(QStringLiteral("line_col6")), Qt::LeftButton);
        // Window and screen coordinates coincide here, so the rectangle's corner at (20, 20) is
        // (10, 10) inside the selection.
        QTest::mousePress(&capture, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseMove(&capture, QPoint(40, 30));
        QTest::mouseRelease(&capture, Qt::LeftButton, {}, QPoint(40, 30));
        QCOMPARE(capture.model().shapes().size(), 1);
        QTest::keyClick(&capture, Qt::Key_Return);
        QCOMPARE(ready.size(), 1);
        // pictureReady carries the image and the path of the file written for it.
        const QImage image = ready.first().at(0).value<QImage>();
        const QString path = ready.first().at(1).toString();
        QCOMPARE(image.size(), QSize(100, 50));
        QVERIFY(close(image.pixelColor(10, 10), kBlue)); // the rectangle's corner, in the chosen colour
        QVERIFY(path.startsWith(dir.filePath(QStringLiteral("image/"))));
        // The file on disk must hold the same pixels once converted to the same format.
        QCOMPARE(QImage(path).convertToFormat(image.format()), image);
        QVERIFY(!capture.isVisible());
    }

    // The bars' buttons are pictures from the skin; a screen reader says their names, the tooltips name the keys.
    void barButtonsArePicturesWithNames()
    {
        CScrCaptureWnd capture({frozenPicture(), QRect(QPoint(0, 0), kScreen)});
        selectInWindow(capture);
        // Choosing the rectangle tool shows the pen bar, so its buttons are checked as well.
        QTest::mouseClick(capture.findChild<QAbstractButton *>(QStringLiteral("btn_rect")), Qt::LeftButton);
        QStringList names;
        for (QWidget *bar : {capture.toolBar(), capture.penBar()}) {
            for (QAbstractButton *button : bar->findChildren<QAbstractButton *>()) {
                QAccessibleInterface *node = QAccessible::queryAccessibleInterface(button);
                // Checkable buttons must report the CheckBox role, plain ones Button.
                QCOMPARE(node->role(), button->isCheckable() ? QAccessible::CheckBox : QAccessible::Button); // the tools toggle
                QVERIFY2(!node->text(QAccessible::Name).isEmpty(), qPrintable(button->objectName()));
                QVERIFY2(!button->toolTip().isEmpty(), qPrintable(button->objectName()));
                names << node->text(QAccessible::Name);
                if (bar == capture.toolBar()) {
                    QVERIFY2(button->text().isEmpty(), qPrintable(button->objectName())); // a picture, no caption
                    QVERIFY2(!button->icon().pixmap(18).isNull(), qPrintable(button->objectName()));
                }
            }
        }
        // The two bars together are expected to hold 9 + 3 + 16 = 28 buttons.
        QCOMPARE(names.size(), 9 + 3 + 16);
        // A set drops duplicates, so an equal size means each accessible name is unique.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        QVERIFY(capture.findChild<QAbstractButton *>(QStringLiteral("btn_clp_send"))->toolTip().contains(QStringLiteral("Enter")));
        QVERIFY(capture.findChild<QAbstractButton *>(QStringLiteral("btn_back"))->toolTip().contains(QStringLiteral("Ctrl+Z")));
    }

    void keysUndoCopyAndSave()
    {
        QTemporaryDir dir;
        const QString chosen = dir.filePath(QStringLiteral("shot")); // the suffix is added
        QString proposed;
        CScrCaptureWnd capture({frozenPicture(), QRect(QPoint(0, 0), kScreen)});
        // Records the proposed file name and answers with a path that has no suffix.
        capture.setSavePathChooser([&](QWidget *, const QString &name) {
            proposed = name;
            return chosen;
        });
        QSignalSpy saved(&capture, &CScrCaptureWnd::saved);
        selectInWindow(capture);
        QTest::mouseClick(capture.findChild<QAbstractButton *>(QStringLiteral("btn_pen")), Qt::LeftButton);
        QTest::mousePress(&capture, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseMove(&capture, QPoint(60, 40));
        QTest::mouseRelease(&capture, Qt::LeftButton, {}, QPoint(60, 40));
        QCOMPARE(capture.model().shapes().size(), 1);
        // Ctrl+Z removes the pen stroke, so the saved file must equal the plain desktop area.
        QTest::keyClick(&capture, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(capture.model().shapes().isEmpty());
        QTest::keyClick(&capture, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(proposed.endsWith(QStringLiteral(".png")));
        QCOMPARE(saved.size(), 1);
        // The window appends ".png" to the chosen path and reports the full path through saved.
        QCOMPARE(saved.first().at(0).toString(), chosen + QStringLiteral(".png"));
        const QImage written(chosen + QStringLiteral(".png"), "PNG");
        QCOMPARE(written.size(), QSize(100, 50));
        // Selection (10, 10, 100, 50) of the frozen picture, unchanged since the stroke was
        // undone.
        QCOMPARE(written.convertToFormat(QImage::Format_RGB32), frozenPicture().copy(10, 10, 100, 50));

        // A second window checks Ctrl+C: it puts the selection on the clipboard and closes.
        CScrCaptureWnd again({frozenPicture(), QRect(QPoint(0, 0), kScreen)});
        selectInWindow(again);
        QTest::keyClick(&again, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 frozenPicture().copy(10, 10, 100, 50));
        QVERIFY(!again.isVisible());
    }

    // On X11 (a server of the test's own; the test runs itself there): the tool leaves the frozen picture on
    // the server, which shows it shaded the way the tool paints it; the tool then gets exactly the desktop's
    // pixels, the screen shows what it painted, and a saved selection is exactly the desktop's pixels. The
    // windows to highlight are listed, a window's children before it.
    void onX11TheServerShowsTheFrozenPicture()
    {
        // On other platforms the body runs in a child process on Xvfb and this run only reports
        // the child's result.
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            return runOnOwnX11Server(QString::fromLatin1(QTest::currentTestFunction()));
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        // The application's own X connection, so the windows made here live on the same server the
        // tool reads from.
        xcb_connection_t *c = qApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const QRect frame(300, 200, 200, 150);
        const QRect client(310, 220, 100, 50);
        // A mapped frame with a mapped client inside it at (10, 20) relative to the frame, and one
        // unmapped window on the root.
        const xcb_window_t frameId = addWindow(c, root, frame, true);
        addWindow(c, frameId, client.translated(-frame.topLeft()), true);
        addWindow(c, root, QRect(20, 20, 50, 50), false); // not mapped: not listed

        QImage picture(screen, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x % 251, y % 241, (x / 3 + y) % 256));
        }
        QLabel desktop(nullptr, Qt::FramelessWindowHint); // over the windows above
        desktop.setPixmap(QPixmap::fromImage(picture));
        desktop.setGeometry(QRect(QPoint(0, 0), screen));
        desktop.show();
        // grabWindow(0) grabs the root window, i.e. what the server currently shows.
        const auto screenPicture = [] {
            return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
                QImage::Format_RGB32);
        };
        // Waits until the server really shows the label's picture before anything else is checked.
        QTRY_COMPARE(screenPicture(), picture);

        const QList<QRect> windows = kelo::capture::desktopWindows();
        // The full-screen label is listed before the client, and the client directly before its
        // frame, so children come before the window holding them.
        QVERIFY2(windows.indexOf(QRect(QPoint(0, 0), screen)) < windows.indexOf(client),
                 qPrintable(toString(windows)));
        QCOMPARE(windows.indexOf(client) + 1, windows.indexOf(frame));
        QVERIFY(!windows.contains(QRect(20, 20, 50, 50)));

        CScrCaptureWnd capture;
        QVERIFY(capture.model().frozen().isNull()); // the pixels stay on the server for now
        capture.showCapture();
        QVERIFY(QTest::qWaitForWindowExposed(&capture));
        // Once the window is exposed, the pixels are read back from the server.
        QTRY_VERIFY(!capture.model().frozen().isNull());
        QCOMPARE(capture.model().frozen().convertToFormat(QImage::Format_RGB32), picture);
        const auto painted = [&capture] {
            return capture.grab().toImage().convertToFormat(QImage::Format_RGB32);
        };
        QVERIFY(painted().pixel(5, 5) != picture.pixel(5, 5)); // shaded
        // The screen must then show exactly what the window paints.
        QTRY_COMPARE(screenPicture(), painted());

        // What the server paints by itself (the window's background, shown where the window is cleared) is
        // what the tool paints, away from the magnifier (beside the pointer, in the middle of the screen).
        xcb_clear_area(c, 0, xcb_window_t(capture.winId()), 0, 0, 0, 0);
        // A strip from y 120 to 219 across the whole screen.
        const QRect strip(0, 120, screen.width(), 100);
        QCOMPARE(screenPicture().copy(strip), painted().copy(strip));

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shot.png"));
        capture.setSavePathChooser([&](QWidget *, const QString &) { return path; });
        selectInWindow(capture);
        QTest::keyClick(&capture, Qt::Key_S, Qt::ControlModifier);
        // The saved selection holds the desktop's exact pixels, not the shaded ones.
        QCOMPARE(QImage(path, "PNG").convertToFormat(QImage::Format_RGB32), picture.copy(10, 10, 100, 50));

        // Copied before the window has painted once: the pixels are fetched for it.
        QTRY_COMPARE(screenPicture(), picture); // the desktop back
        CScrCaptureWnd early;
        early.showCapture();
        QTest::mousePress(&early, Qt::LeftButton, {}, QPoint(30, 40));
        QTest::mouseMove(&early, QPoint(100, 90));
        // Releasing at (130, 90) after pressing at (30, 40) gives the selection (30, 40, 100, 50).
        QTest::mouseRelease(&early, Qt::LeftButton, {}, QPoint(130, 90));
        // Still no frozen pixels, so the copy that follows has to fetch them from the server
        // itself.
        QVERIFY(early.model().frozen().isNull());
        QTest::keyClick(&early, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
                 picture.copy(30, 40, 100, 50));
    }

    // Where the screen gives no picture (Wayland) the portal's becomes the frozen picture, at its own pixel
    // ratio, with no windows to outline.
    void takesThePortalsPictureWhereTheScreenGivesNone()
    {
        QTemporaryDir dir;
        const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
        // Twice the screen's size, so the frozen picture is expected at ratio 2.
        QImage whole(screen * 2, QImage::Format_RGB32);
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x)
                whole.setPixel(x, y, qRgb(x % 251, y % 241, (x / 7 + y) % 256));
        }
        // The space in the name goes through QUrl::fromLocalFile, so the window has to turn the
        // uri back into a local path.
        const QString file = dir.filePath(QStringLiteral("portal shot.png"));
        QVERIFY(whole.save(file));
        // Response 0 with the uri of a readable local file.
        m_portal.response = 0;
        m_portal.uri = QUrl::fromLocalFile(file).toString();
        QVERIFY(m_portal.setRegistered(true));

        // An empty DesktopPicture makes the window ask the portal.
        CScrCaptureWnd capture(kelo::capture::DesktopPicture {});
        capture.setWindowRects({QRect(0, 0, 200, 200)}); // what an X11 listing would give; the portal's picture has none
        QSignalSpy finished(&capture, &CScrCaptureWnd::finished);
        capture.showCapture();
        // The window appears only after the portal's answer, hence the wait of up to 10 s.
        QTRY_VERIFY_WITH_TIMEOUT(capture.isVisible(), 10000);
        // The tool must ask for a non-interactive screenshot.
        QCOMPARE(m_portal.lastOptions.value(QStringLiteral("interactive")).toBool(), false);
        QCOMPARE(capture.geometry(), QRect(QPoint(0, 0), screen));
        QCOMPARE(capture.model().frozen().devicePixelRatio(), 2.0);
        QMouseEvent move(QEvent::MouseMove, QPointF(50, 50), QPointF(50, 50), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(&capture, &move);
        // The rects set earlier are not used for the portal's picture.
        QVERIFY(capture.model().outline().isEmpty());

        selectInWindow(capture);
        QTest::keyClick(&capture, Qt::Key_C, Qt::ControlModifier);
        // Selection (10, 10, 100, 50) in logical units is (20, 20, 200, 100) in the 2× picture.
        QCOMPARE(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), whole.copy(20, 20, 200, 100));
        QCOMPARE(finished.size(), 1);
        QVERIFY(QFile::exists(file)); // the user's file, left where the portal put it
    }

    // Every other answer closes the tool; a message says why unless the user declined.
    void closesWhenThePortalGivesNoPicture_data()
    {
        QTest::addColumn<bool>("registered");
        QTest::addColumn<uint>("response");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<bool>("message");
        const QString missing = QUrl::fromLocalFile(QDir::temp().filePath(QStringLiteral("no such shot.png"))).toString();
        // Response 1 expects no message; 2, the unusable uris and the missing portal each expect
        // one.
        QTest::newRow("declined") << true << 1u << QString() << false;
        QTest::newRow("failed") << true << 2u << QString() << true;
        QTest::newRow("unreadable file") << true << 0u << missing << true;
        QTest::newRow("not a local file") << true << 0u << QStringLiteral("https://example.invalid/shot.png") << true;
        // With the portal name released, the call reaches no one.
        QTest::newRow("no portal") << false << 0u << QString() << true;
    }

    void closesWhenThePortalGivesNoPicture()
    {
        QFETCH(bool, registered);
        QFETCH(uint, response);
        QFETCH(QString, uri);
        QFETCH(bool, message);
        m_portal.response = response;
        m_portal.uri = uri;
        QVERIFY(m_portal.setRegistered(registered));
        QString shown;
        // Polls every 10 ms for a message box, records its text and closes it, so the run never
        // waits on a modal box.
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, [&shown] {
            if (const QPointer<CMessageBoxWnd> box = CMessageBoxWnd::current()) {
                shown = box->findChild<QTextEdit *>(QStringLiteral("msg_content"))->toPlainText();
                box->done(0);
            }
        });
        watch.start(10);
        CScrCaptureWnd capture(kelo::capture::DesktopPicture {});
        QSignalSpy finished(&capture, &CScrCaptureWnd::finished);
        capture.showCapture();
        // finished must arrive within 10 s in every row.
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QVERIFY(!capture.isVisible());
        // The recorded text contains the expected message only in rows where a box was shown.
        QCOMPARE(shown.contains(QStringLiteral("无法截取屏幕")), message);
    }

    void clipPreviewSizes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<bool>("thumbnail");
        // The box is 350 × 320; 6000 × 4000 fits by width: 4000 × 350 / 6000 = 233.3, shown as
        // 233.
        QTest::newRow("6000 × 4000") << QSize(6000, 4000) << "big.jpg" << QSize(350, 233) << true;
        QTest::newRow("2000 × 1000") << QSize(2000, 1000) << "wide.png" << QSize(350, 175) << true;
        // 300 × 900 fits by height: 300 × 320 / 900 = 106.7, shown as 106.
        QTest::newRow("tall") << QSize(300, 900) << "tall.png" << QSize(106, 320) << true;
        QTest::newRow("200 × 100") << QSize(200, 100) << "small.png" << QSize(200, 100) << false;
        // Exactly 350 × 320 needs no scaling, so no thumbnail is made.
        QTest::newRow("exactly the box") << QSize(350, 320) << "box.png" << QSize(350, 320) << false;
    }

    void clipPreviewSizes()
    {
        QFETCH(QSize, picture);
        QFETCH(QString, name);
        QFETCH(QSize, shown);
        QFETCH(bool, thumbnail);
        QTemporaryDir dir;
        const QString thumbs = dir.filePath(QStringLiteral("image"));
        const QString path = writePicture(dir.path(), name, picture);
        QVERIFY(!path.isEmpty());
        const kelo::capture::ClipPreview preview = kelo::capture::prepareClipPreview(path, thumbs);
        QCOMPARE(preview.size, shown);
        QCOMPARE(preview.scaled, thumbnail);
        // Unscaled: the original file is shown and the thumbnail folder is never created.
        if (!thumbnail) {
            QCOMPARE(preview.shownFile, path);
            QVERIFY(!QDir(thumbs).exists());
            return;
        }
        // Thumbnails go into the thumbs folder under a "thumb_" name, as PNG, at the shown size.
        QCOMPARE(QFileInfo(preview.shownFile).absolutePath(), QFileInfo(thumbs).absoluteFilePath());
        QVERIFY(QFileInfo(preview.shownFile).fileName().startsWith(QStringLiteral("thumb_")));
        QImageReader reader(preview.shownFile);
        QCOMPARE(reader.format(), QByteArray("png"));
        QCOMPARE(reader.size(), shown);
    }

    void clipPreviewTurnsRotatedPhotosUpright()
    {
        QTemporaryDir dir;
        const QString path = writeSidewaysPhoto(dir.path(), QSize(800, 400));
        QVERIFY(QImageReader(path).transformation().testFlag(QImageIOHandler::TransformationRotate90));
        const kelo::capture::ClipPreview preview = kelo::capture::prepareClipPreview(path, dir.path());
        // Stored 800 × 400, shown upright as 400 × 800; fitting 320 high gives 160 × 320.
        QCOMPARE(preview.size, QSize(160, 320));
        const QImage thumb(preview.shownFile);
        QCOMPARE(thumb.size(), QSize(160, 320));
        // The larger tolerance of 90 allows for JPEG artefacts.
        QVERIFY(close(thumb.pixelColor(80, 20), Qt::red, 90)); // the stored left half is now on top
        QVERIFY(close(thumb.pixelColor(80, 300), Qt::blue, 90));
    }

    void clipPreviewOfMissingOrBrokenPicture()
    {
        QTemporaryDir dir;
        QFile broken(dir.filePath(QStringLiteral("broken.png")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture");
        broken.close();
        // Both a missing file and one with no image data must give an empty file name and an
        // invalid size.
        for (const QString &path : {dir.filePath(QStringLiteral("missing.png")), broken.fileName()}) {
            const kelo::capture::ClipPreview preview = kelo::capture::prepareClipPreview(path, dir.path());
            QVERIFY(preview.shownFile.isEmpty());
            QVERIFY(!preview.size.isValid());
        }
    }

    void clipWindowSendsOrDrops()
    {
        QTemporaryDir dir;
        const QString path = writePicture(dir.path(), QStringLiteral("wide.png"), QSize(2000, 1000));
        // The same setup runs twice, once closing the window and once sending.
        for (const char *button : {"close_btn", "btn_send"}) {
            CClipImageWnd window(path, dir.filePath(QStringLiteral("image")));
            QSignalSpy ready(&window, &CClipImageWnd::pictureReady);
            window.showWindow();
            auto *picture = window.find<QLabel>(QStringLiteral("ctr_img"));
            // The 2000 × 1000 picture is shown at 350 × 175 in the label and its pixmap.
            QCOMPARE(picture->size(), QSize(350, 175));
            QCOMPARE(picture->pixmap().size(), QSize(350, 175));
            QTest::mouseClick(window.find<QAbstractButton>(QString::fromLatin1(button)), Qt::LeftButton);
            const bool sent = qstrcmp(button, "btn_send") == 0;
            // result tells Sent from Dropped; only sending emits pictureReady, carrying the
            // original path.
            QCOMPARE(window.result(), sent ? int(CClipImageWnd::Sent) : int(CClipImageWnd::Dropped));
            QCOMPARE(ready.size(), sent ? 1 : 0);
            if (sent)
                QCOMPARE(ready.first().at(0).toString(), path);
            QVERIFY(!window.isVisible());
        }
    }

private:
    // A plain window of the X server, mapped or not.
    static xcb_window_t addWindow(xcb_connection_t *c, xcb_window_t parent, const QRect &r, bool mapped)
    {
        const xcb_window_t id = xcb_generate_id(c);
        // Border 0 and no attribute mask; coordinates are cast to the 16-bit X protocol types,
        // which the small rects used here fit.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, parent, int16_t(r.x()), int16_t(r.y()),
                          uint16_t(r.width()), uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        if (mapped)
            xcb_map_window(c, id);
        // Flushes so the server has the windows before desktopWindows() lists them.
        xcb_flush(c);
        return id;
    }

    // Formats rects for failure messages, e.g. (10, 20, 30, 40) becomes "10,20 30x40", joined by
    // "; ".
    static QString toString(const QList<QRect> &rects)
    {
        QStringList parts;
        for (const QRect &r : rects)
            parts << QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        return parts.join(QStringLiteral("; "));
    }

    // Runs one test function of this program again, on an Xvfb server of its own (640 × 480).
    static void runOnOwnX11Server(const QString &function)
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        // Without Xvfb the test is skipped rather than failed.
        if (xvfb.isEmpty())
            QSKIP("no Xvfb");
        QProcess server;
        // -displayfd 1 makes Xvfb write its display number to standard output once it is ready;
        // -nolisten tcp keeps it on local sockets only.
        server.start(xvfb,
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                      QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("640x480x24")});
        // Waits up to 30 s for that line or for the server to exit.
        QTRY_VERIFY_WITH_TIMEOUT(server.canReadLine() || server.state() == QProcess::NotRunning, 30000);
        const QByteArray display = server.readLine().trimmed();
        // An empty line means the server did not start; its error output becomes the failure
        // message.
        QVERIFY2(!display.isEmpty(), server.readAllStandardError().constData());
        QProcess run;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // DISPLAY is ":" plus that number, and QT_QPA_PLATFORM is xcb so the child takes the X11
        // branch of the test.
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        // Passing the function name runs only that test in the child, whose initTestCase starts
        // its own portal bus as well.
        run.start(QCoreApplication::applicationFilePath(), {function});
        const bool finished = run.waitForFinished(60000);
        const QByteArray output = run.readAll();
        // The server is stopped whether or not the child finished.
        server.terminate();
        server.waitForFinished(10000);
        QVERIFY2(finished && run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0,
                 output.constData());
        // A zero exit code alone is not enough: the child's output must report this function as
        // passed, so a skipped child run fails here.
        QVERIFY2(output.contains("PASS   : CaptureTest::" + function.toLatin1()), output.constData());
    }

    // Shows the window and drags the selection (10, 10, 100, 50).
    static void selectInWindow(CScrCaptureWnd &capture)
    {
        capture.showCapture();
        // Waits for exposure so the mouse events that follow reach a shown window.
        QVERIFY(QTest::qWaitForWindowExposed(&capture));
        QTest::mousePress(&capture, Qt::LeftButton, {}, QPoint(10, 10));
        // Two moves between press and release, as in a real drag.
        QTest::mouseMove(&capture, QPoint(60, 40));
        QTest::mouseMove(&capture, QPoint(110, 60));
        QTest::mouseRelease(&capture, Qt::LeftButton, {}, QPoint(110, 60));
        QVERIFY(capture.model().hasSelection());
        // (10, 10) to (110, 60) gives 100 × 50.
        QCOMPARE(capture.model().selection(), QRect(10, 10, 100, 50));
    }
};

// Creates the application object and runs CaptureTest's slots; given a function name as its
// argument, it runs only that test.
QTEST_MAIN(CaptureTest)
#include "CaptureTest.moc"
