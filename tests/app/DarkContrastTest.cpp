// In the dark scheme every label of every window is readable: the contrast of its text on what is drawn behind
// it, measured in the rendered window, is at least 4.5:1 (WCAG AA). The windows are the ones `make shots` shows.
#include "app/shots/ShotList.h"
#include "chat/ChatWindows.h"
#include "controls/Controls.h"
#include "platform/ui/Skin.h"
#include "platform/ui/SkinWindow.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QTest>

#include <algorithm>

namespace {

using kelo::ui::skin::contrastRatio;

// The colour most of the area shows (the label's background); colours are compared without alpha.
QRgb backgroundOf(const QImage &area)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < area.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(area.constScanLine(y));
        for (int x = 0; x < area.width(); ++x)
            ++counts[line[x] | 0xff000000];
    }
    return std::max_element(counts.constKeyValueBegin(), counts.constKeyValueEnd(),
                            [](const auto &a, const auto &b) { return a.second < b.second; })
        ->first;
}

// The text's colour: of the pixels that differ from the background, the one that stands out most (the glyphs'
// cores; their anti-aliased edges lie between it and the background).
QRgb inkOf(const QImage &area, QRgb background)
{
    QRgb ink = background;
    double best = 1.0;
    for (int y = 0; y < area.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(area.constScanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            const double ratio = contrastRatio(QColor(line[x] | 0xff000000), QColor(background));
            if (ratio > best) {
                best = ratio;
                ink = line[x] | 0xff000000;
            }
        }
    }
    return ink;
}

bool showsText(const QLabel *label)
{
    return label->isVisible() && label->isEnabled() && !label->text().trimmed().isEmpty() && label->width() > 2
        && label->height() > 2;
}

} // namespace

class DarkContrastTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kelo::ui::skin::install(*qApp);
        kelo::controls::registerControls();
        kelo::chat::ChatWindows::registerControls();
        kelo::ui::skin::applyScheme(kelo::ui::skin::Scheme::Dark);
    }

    void labelsAreReadable_data()
    {
        QTest::addColumn<int>("shot");
        const auto &shots = kelo::shots::allShots();
        for (int i = 0; i < int(shots.size()); ++i)
            QTest::newRow(qPrintable(shots[size_t(i)].name)) << i;
    }

    void labelsAreReadable()
    {
        QFETCH(int, shot);
        std::unique_ptr<QWidget> window = kelo::shots::allShots()[size_t(shot)].make();
        if (auto *skinWindow = qobject_cast<kelo::ui::SkinWindow *>(window.get()))
            QVERIFY(skinWindow->create());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QImage rendered = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const qreal scale = rendered.devicePixelRatio();

        QStringList unreadable;
        int measured = 0;
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            if (!showsText(label))
                continue;
            const QRect logical(label->mapTo(window.get(), label->contentsRect().topLeft()), label->contentsRect().size());
            const QRect area = QRect(logical.topLeft() * scale, logical.size() * scale).intersected(rendered.rect());
            if (area.isEmpty())
                continue;
            const QImage pixels = rendered.copy(area);
            const QRgb background = backgroundOf(pixels);
            const QRgb ink = inkOf(pixels, background);
            const double ratio = contrastRatio(QColor(ink), QColor(background));
            ++measured;
            if (ratio < 4.5)
                unreadable << QStringLiteral("%1 \"%2\": %3 on %4 = %5:1")
                                  .arg(label->objectName(), label->text().left(20), QColor(ink).name(),
                                       QColor(background).name(), QString::number(ratio, 'f', 2));
        }
        if (measured == 0)
            QSKIP("no label with text in this window");
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(QStringLiteral("; "))));
    }
};

int main(int argc, char **argv)
{
    // glyph strokes two pixels wide, so that their cores show the text's own colour
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    DarkContrastTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DarkContrastTest.moc"
