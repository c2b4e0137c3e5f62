// Loads a layout with a tag nobody creates; under KELO_UI_STRICT=1 this must stop the process.
#include "platform/ui/LayoutLoader.h"
#include "platform/ui/Skin.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    kelo::ui::skin::install(app);
    kelo::ui::LayoutLoader loader;
    delete loader.loadLayout(QStringLiteral("Test_Unknown"), nullptr);
    return 0;
}
