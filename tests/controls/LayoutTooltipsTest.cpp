// Tool tips in the client's windows look like the skin's tool tip wherever a control sits, enabled or not.
#include "controls/Controls.h"
#include "platform/ui/SkinView.h"
#include "platform/ui/Skin.h"

#include <QApplication>
#include <QTest>
#include <QToolTip>

namespace {

// Creates any skin layout by name. Its only change to SkinView is to return the name it was
// constructed with.
class LayoutView : public kelo::ui::SkinView
{
public:
    explicit LayoutView(QString name)
        : m_name(std::move(name))
    {
    }

protected:
    QString layoutName() const override { return m_name; }

private:
    QString m_name;
};

// Finds Qt's tool tip label among the top-level widgets by class name. Returns null when no tip is
// visible.
QWidget *shownTip()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return widget;
    }
    return nullptr;
}

} // namespace

class LayoutTooltipsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        kelo::ui::skin::install(*qApp);
        kelo::controls::registerControls();
    }

    void tipsAreReadable_data()
    {
        QTest::addColumn<QString>("layout");
        for (const char *name : {"Main_Chart_Wnd", "Main_Chart_Menu", "SystemSet_Wnd", "FeedBack_Wnd",
                                 "AboutUS_Wnd", "MessageBox_Wnd", "Chart_Unread_Msg_Wnd"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void tipsAreReadable()
    {
        QFETCH(QString, layout);
        LayoutView view(layout);
        QVERIFY(view.create());
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The layout's tips, and the tip the code may give any button (like the cards of the main window).
        const QList<QWidget *> controls = view.body()->findChildren<QWidget *>();
        int tips = 0;
        for (QWidget *control : controls) {
            // Buttons without a tip get one, so a tip that code sets at runtime is covered as well
            // as the layout's own tips.
            if (control->toolTip().isEmpty() && control->inherits("QAbstractButton"))
                control->setToolTip(QStringLiteral("即将开放"));
            // Hidden controls are skipped.
            if (control->toolTip().isEmpty() || control->isHidden())
                continue;
            // The tip must look the same whether its control is enabled or disabled.
            for (bool enabled : {true, false}) {
                control->setEnabled(enabled);
                QToolTip::showText(control->mapToGlobal(control->rect().center()), control->toolTip(), control);
                QWidget *tip = shownTip();
                QVERIFY2(tip, qPrintable(control->objectName()));
                const QImage image = tip->grab().toImage();
                const QString where = control->objectName() + (enabled ? QString() : QStringLiteral(" (disabled)"));
                // The skin's tool tip: a grey frame around white.
                QVERIFY2(image.pixelColor(0, 0) == QColor(0xcc, 0xcc, 0xcc), qPrintable(where));
                QVERIFY2(image.pixelColor(2, 2) == QColor(Qt::white), qPrintable(where));
                // The label is removed so that shownTip on the next round cannot return this one.
                delete tip;
                ++tips;
            }
            // Re-enabled so later controls in the same layout are not affected.
            control->setEnabled(true);
        }
        // Fails layouts where no tip was shown, so the test cannot pass without checking anything.
        QVERIFY(tips > 0);
    }
};

QTEST_MAIN(LayoutTooltipsTest)
#include "LayoutTooltipsTest.moc"
