/*
 * Tests the four custom controls by rendering them offscreen and sampling pixels, or by reading
 * their state after calls a user or a layout would make. A rendered avatar counts as a given skin
 * picture when every probe point is within a colour tolerance of that picture scaled to the
 * control's size. initTestCase must install the skin and register the controls first, because the
 * avatars draw skin pictures and the layout test creates controls from custom tag names. The
 * animation tests call onTimer directly and rely on a counter that all CGifControlUI instances
 * share, so only the most recently started one is expected to advance.
 */
#include "controls/CGifControlUI.h"
#include "controls/CHeaderIconUI.h"
#include "controls/CKeloEditUI.h"
#include "controls/CRoundProgressUI.h"
#include "controls/Controls.h"
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/Skin.h"

#include <QApplication>
#include <QBuffer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Renders into a transparent premultiplied image, so any area the widget leaves unpainted keeps
// alpha 0, which the corner checks depend on. Converting to plain ARGB32 lets pixel() be compared
// directly with unpremultiplied colours such as red.rgba().
QImage render(QWidget &widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The skin picture as the avatar draws it: stretched into the control.
QImage expectedPicture(const QString &name, QSize size)
{
    return kelo::ui::skin::pixmap(name).toImage().scaled(size, Qt::IgnoreAspectRatio,
                                                         Qt::SmoothTransformation);
}

// Compares every channel, alpha included. The default tolerance of 12 absorbs smoothing from
// scaling and antialiasing: 0xff47c88a against 0xff40c08a differs by 7 and 8 and still matches.
bool near(QRgb a, QRgb b, int tolerance = 12)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// Points inside the circle, away from the ring, where the two default avatars differ.
const QList<QPoint> &probePoints()
{
    // The coordinates assume a 40x40 control centred on (20,20). Each lies about 8 to 12 pixels
    // from the centre, well inside the radius-20 ring.
    static const QList<QPoint> points = {{20, 12}, {20, 28}, {12, 20}, {28, 20}, {14, 30}, {26, 14}};
    return points;
}

// A single mismatching probe rejects the match, so the probes must fall where the compared
// pictures really differ.
bool looksLike(const QImage &shown, const QImage &expected)
{
    return std::all_of(probePoints().begin(), probePoints().end(),
                       [&](const QPoint &p) { return near(shown.pixel(p), expected.pixel(p)); });
}

// Writes a one-colour PNG into the temporary folder and returns its path there. Reusing a name
// overwrites the earlier file, which the ring test relies on for each picture size.
QString writeSolidPicture(const QTemporaryDir &dir, const QString &name, QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    const QString path = dir.filePath(name);
    image.save(path, "PNG");
    return path;
}

} // namespace

class CustomControlsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Order matters: the skin has to be installed before controls that look up skin pictures
        // are created.
        kelo::ui::skin::install(*qApp);
        kelo::controls::registerControls();
    }

    void avatarFallsBackToTheDefaults()
    {
        const QSize size(40, 40);
        const QImage person = expectedPicture(CHeaderIconUI::defaultAvatar, size);
        const QImage group = expectedPicture(CHeaderIconUI::defaultTeamAvatar, size);
        QVERIFY(!looksLike(person, group)); // the probes tell the two apart

        CHeaderIconUI avatar;
        avatar.resize(size);
        QVERIFY(looksLike(render(avatar), person)); // initial picture

        // A path that cannot be loaded must leave the person default showing rather than an empty
        // circle.
        avatar.SetBkImage(QStringLiteral("/no/such/folder/avatar.png"));
        QVERIFY(looksLike(render(avatar), person));

        avatar.SetBkImage(CHeaderIconUI::defaultTeamAvatar);
        QVERIFY(looksLike(render(avatar), group));

        avatar.SetBkImage(QStringLiteral("Default_msg_img.png")); // any other skin name: the person
        QVERIFY(looksLike(render(avatar), person));
    }

    void avatarIsACircleWithARing()
    {
        QTemporaryDir dir;
        const QColor red(220, 30, 30);
        // One picture is square and larger than the control, the other is 4:1. Both are stretched
        // into 40x40, so the centre must be red whatever the aspect ratio.
        for (const QSize pictureSize : {QSize(50, 50), QSize(160, 40)}) {
            CHeaderIconUI avatar;
            avatar.resize(40, 40);
            avatar.setBorderColorText(QStringLiteral("#FF47c88a"));
            avatar.SetBkImage(writeSolidPicture(dir, QStringLiteral("p.png"), pictureSize, red));
            const QImage shown = render(avatar);
            QVERIFY(near(shown.pixel(20, 20), red.rgba())); // the picture, stretched
            QCOMPARE(qAlpha(shown.pixel(0, 0)), 0); // corners are outside the circle
            QCOMPARE(qAlpha(shown.pixel(39, 39)), 0);
            // The wider tolerance of 40 allows for the ring's antialiased edge blending with the
            // transparent outside.
            QVERIFY(near(shown.pixel(20, 0), 0xff47c88a, 40)); // the 1-pixel ring on the edge
            QVERIFY(near(shown.pixel(20, 2), red.rgba())); // and only one pixel wide
        }
    }

    void borderColourReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRgb>("expected");
        QTest::newRow("hash") << "#FF47c88a" << QRgb(0xff47c88a);
        QTest::newRow("bare") << "FF47c88a" << QRgb(0xff47c88a);
        // The leading pair of hex digits is alpha, so eight-digit text reads as AARRGGBB; here it
        // gives alpha 0x80.
        QTest::newRow("leading blanks") << "  #80112233" << QRgb(0x80112233);
        QTest::newRow("unreadable keeps white") << "#zz" << QRgb(0xffffffff);
    }
    void borderColourReading()
    {
        QFETCH(QString, text);
        QFETCH(QRgb, expected);
        CHeaderIconUI avatar;
        avatar.setBorderColorText(text);
        QCOMPARE(avatar.borderColor().rgba(), expected);
    }

    void customTagsComeFromLayouts()
    {
        // The layout uses the Designer .ui format. The custom classes appear under their tag
        // names, and the stdset="0" entries are dynamic properties the controls take up as the
        // border colour and the resting picture.
        const QByteArray ui = R"(<ui version="4.0"><class>T</class><widget class="QWidget" name="T">
            <layout class="QVBoxLayout" name="l">
            <item><widget class="KeloHeaderUI" name="lab_header">
              <property name="bordercolor" stdset="0"><string>FF47c88a</string></property></widget></item>
            <item><widget class="GifControlUI" name="gif_audio">
              <property name="lastbkimage" stdset="0"><string>Msg_Audio_Left.png</string></property></widget></item>
            <item><widget class="KeloEditUI" name="edit_user"/></item>
            <item><widget class="RoundProgressUI" name="con_progress"/></item>
            </layout></widget></ui>)";
        QBuffer device;
        device.setData(ui);
        kelo::ui::LayoutLoader loader;
        // The root is loaded without a parent, so the unique_ptr owns it and the whole tree.
        std::unique_ptr<QWidget> root(loader.loadDevice(&device, QStringLiteral("tags"), nullptr));
        QVERIFY(root);
        auto *header = root->findChild<CHeaderIconUI *>(QStringLiteral("lab_header"));
        QVERIFY(header);
        QCOMPARE(header->borderColor().rgba(), QRgb(0xff47c88a));
        auto *gif = root->findChild<CGifControlUI *>(QStringLiteral("gif_audio"));
        QVERIFY(gif);
        // The resting picture given in the layout is what the control shows while it is not
        // playing.
        QCOMPARE(gif->bkImage(), QStringLiteral("Msg_Audio_Left.png"));
        QVERIFY(root->findChild<CKeloEditUI *>(QStringLiteral("edit_user")));
        QVERIFY(root->findChild<CRoundProgressUI *>(QStringLiteral("con_progress")));
    }

    void onlyTheNewestAnimationRuns()
    {
        const QStringList frames
            = {QStringLiteral("f0.png"), QStringLiteral("f1.png"), QStringLiteral("f2.png")};
        CGifControlUI first;
        CGifControlUI second;
        first.SetFrames(frames);
        second.SetFrames(frames);
        first.setLastBkImage(QStringLiteral("rest.png"));
        second.setLastBkImage(QStringLiteral("rest.png"));

        first.Play();
        // The counter is shared by all instances, so its value before the tick decides which frame
        // appears. value() falls back to the first frame when the counter is past the list, for
        // example 3 with three frames.
        const int counterBefore = CGifControlUI::sharedCounter();
        first.onTimer();
        QCOMPARE(first.bkImage(), frames.value(counterBefore, frames.first()));

        // Starting second takes over the shared id. first still reports playing, but its ticks
        // change nothing.
        second.Play();
        QVERIFY(first.isPlaying() && second.isPlaying());
        const QString firstShows = first.bkImage();
        first.onTimer(); // its id is no longer the shared one
        QCOMPARE(first.bkImage(), firstShows);

        // The newest cycles through the frames and starts again at frame 0, sharing the counter.
        QStringList shown;
        // Eight ticks over three frames make every frame appear at least twice. The next loop
        // allows two equal neighbours only for frame 0, at the point where the cycle wraps.
        for (int i = 0; i < 8; ++i) {
            second.onTimer();
            shown << second.bkImage();
        }
        QVERIFY(shown.contains(frames.at(0)) && shown.contains(frames.at(1)) && shown.contains(frames.at(2)));
        for (int i = 1; i < shown.size(); ++i)
            QVERIFY(shown.at(i) != shown.at(i - 1) || shown.at(i) == frames.at(0));

        second.Stop();
        QVERIFY(!second.isPlaying());
        // Stopping puts the resting picture back.
        QCOMPARE(second.bkImage(), QStringLiteral("rest.png"));
    }

    void animationRunsOnItsTimer()
    {
        CGifControlUI gif;
        gif.SetFrames({QStringLiteral("a.png"), QStringLiteral("b.png")});
        gif.setLastBkImage(QStringLiteral("rest.png"));
        gif.Play();
        // This uses the real timer. The first wait proves a tick replaced the resting picture, and
        // the second proves later ticks keep changing it.
        QTRY_VERIFY_WITH_TIMEOUT(gif.bkImage() != QLatin1String("rest.png"), 2000);
        const QString now = gif.bkImage();
        QTRY_VERIFY_WITH_TIMEOUT(gif.bkImage() != now, 2000);

        // With no frames, Play does not start.
        CGifControlUI empty; // nothing to play
        empty.Play();
        QVERIFY(!empty.isPlaying());

        CGifControlUI automatic;
        automatic.SetFrames({QStringLiteral("a.png")});
        // Enabling auto play on a control that has frames starts it at once, without a call to
        // Play.
        automatic.setAutoPlay(true);
        QVERIFY(automatic.isPlaying());
    }

    void placeholderNeverLeaksAsText()
    {
        QWidget window;
        // Both edits are owned by window. other exists only to take focus away from edit.
        auto *edit = new CKeloEditUI(&window);
        auto *other = new QLineEdit(&window);
        edit->setGeometry(0, 0, 200, 30);
        other->setGeometry(0, 40, 200, 30);
        edit->setPlaceholder(QStringLiteral("请输入手机号"));
        other->setFocus();
        window.show();
        // Focus changes only arrive in an active window, so the placeholder checks wait for
        // activation.
        QVERIFY(QTest::qWaitForWindowActive(&window));

        // The placeholder is only drawn: text() stays empty while it shows.
        QVERIFY(edit->text().isEmpty());
        QVERIFY(edit->isPlaceholderShown());
        // Drawn in light grey while empty and unfocused.
        const QImage idle = render(*edit);
        // Searches every pixel for one near placeholderColor. The tolerance of 10 allows for
        // antialiased glyph edges.
        bool grey = false;
        for (int x = 0; x < idle.width() && !grey; ++x)
            for (int y = 0; y < idle.height() && !grey; ++y)
                grey = near(idle.pixel(x, y), CKeloEditUI::placeholderColor, 10);
        QVERIFY(grey);

        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        QVERIFY(edit->text().isEmpty());
        QVERIFY(!edit->isPlaceholderShown());
        other->setFocus();
        QTRY_VERIFY(!edit->hasFocus());
        QVERIFY(edit->text().isEmpty());
        QVERIFY(edit->isPlaceholderShown());

        edit->setFocus();
        // Typed text stays after focus leaves, and its presence keeps the placeholder hidden.
        QTest::keyClicks(edit, QStringLiteral("138"));
        other->setFocus();
        QCOMPARE(edit->text(), QStringLiteral("138"));
        QVERIFY(!edit->isPlaceholderShown());

        // Switching to password echo must not change the stored text.
        edit->setPassword(true);
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(edit->text(), QStringLiteral("138"));
        // Clearing while other holds focus brings the placeholder back.
        edit->clear();
        QVERIFY(edit->text().isEmpty());
        QVERIFY(edit->isPlaceholderShown());
    }

    // Angles are in degrees. The rows describe a clockwise wipe from twelve o'clock: at -90
    // nothing is wiped, each further 90 degrees clears one more quadrant starting at the top
    // right, and at 270 all four are clear.
    void pieWipesClockwiseFromTwelve_data()
    {
        QTest::addColumn<float>("start");
        QTest::addColumn<bool>("topLeft");
        QTest::addColumn<bool>("topRight");
        QTest::addColumn<bool>("bottomRight");
        QTest::addColumn<bool>("bottomLeft");
        QTest::newRow("-90 covers all") << -90.0f << true << true << true << true;
        QTest::newRow("0 opens the top right") << 0.0f << true << false << true << true;
        QTest::newRow("90 leaves the left half") << 90.0f << true << false << false << true;
        QTest::newRow("180 leaves the top left") << 180.0f << true << false << false << false;
        QTest::newRow("270 leaves nothing") << 270.0f << false << false << false << false;
    }
    void pieWipesClockwiseFromTwelve()
    {
        QFETCH(float, start);
        QFETCH(bool, topLeft);
        QFETCH(bool, topRight);
        QFETCH(bool, bottomRight);
        QFETCH(bool, bottomLeft);
        CRoundProgressUI pie;
        // Each sample point sits 5 pixels in from one corner, giving one probe per quadrant of the
        // 60x40 control.
        pie.resize(60, 40);
        pie.setStartAngle(start);
        const QImage image = render(pie);
        const auto filled = [&](int x, int y) {
            // Alpha above 150 counts as filled. That separates the fill, at alpha 200, from
            // cleared areas.
            return qAlpha(image.pixel(x, y)) > 150;
        };
        QCOMPARE(filled(5, 5), topLeft);
        QCOMPARE(filled(54, 5), topRight);
        QCOMPARE(filled(54, 34), bottomRight);
        QCOMPARE(filled(5, 34), bottomLeft);
        if (topLeft)
            QVERIFY(near(image.pixel(5, 5), pie.fillColor().rgba(), 3)); // alpha 200, green 200, blue 96
    }
};

QTEST_MAIN(CustomControlsTest)
#include "CustomControlsTest.moc"
