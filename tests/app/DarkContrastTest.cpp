// In the dark scheme every label of every window is readable: the contrast of its text colour (which the
// rendered label must show) on the colour most of the label's area shows in the rendered window is at least
// 4.5:1 (WCAG AA). The windows are the ones `make shots` shows.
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
#include <cstdlib>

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

// Whether the area shows `ink` (the glyphs' cores), within a small tolerance per channel.
bool shows(const QImage &area, QRgb ink)
{
    for (int y = 0; y < area.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(area.constScanLine(y));
        for (int x = 0; x < area.width(); ++x) {
            if (std::abs(qRed(line[x]) - qRed(ink)) <= 12 && std::abs(qGreen(line[x]) - qGreen(ink)) <= 12
                && std::abs(qBlue(line[x]) - qBlue(ink)) <= 12)
                return true;
        }
    }
    return false;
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
        // the two galleries of controls and pictures are the developers' sheets, not windows of the client
        const QStringList galleries = {QStringLiteral("Controls_Gallery"), QStringLiteral("Skin_Pictures")};
        const auto &shots = kelo::shots::allShots();
        for (int i = 0; i < int(shots.size()); ++i) {
            if (!galleries.contains(shots[size_t(i)].name))
                QTest::newRow(qPrintable(shots[size_t(i)].name)) << i;
        }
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
            // the colour the label writes in, which the rendered text must show
            const QRgb ink = label->palette().color(label->foregroundRole()).rgb();
            if (!shows(pixels, ink)) {
                unreadable << QStringLiteral("%1 \"%2\": its colour %3 is not in the picture")
                                  .arg(label->objectName(), label->text().left(20), QColor(ink).name());
                continue;
            }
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
    QApplication app(argc, argv);
    DarkContrastTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DarkContrastTest.moc"
