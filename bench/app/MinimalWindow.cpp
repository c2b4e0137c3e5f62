// The anchor of the start-up benchmark: the least a Qt Widgets program does to show one window of the login
// window's size. Prints the moment the window was shown (milliseconds since the epoch) and the main thread's CPU
// time until then (milliseconds), and ends.
#include "ShownReport.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(350, 410);
    window.setWindowTitle(QStringLiteral("青禾直播课堂"));
    window.show();
    printShown();
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
