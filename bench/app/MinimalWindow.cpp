// The anchor of the start-up benchmark: the least a Qt Widgets program does to show one window of the login
// window's size. Prints the moment the window was shown (milliseconds since the epoch) and ends.
#include <QApplication>
#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <cstdio>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(350, 410);
    window.setWindowTitle(QStringLiteral("青禾直播课堂"));
    window.show();
    std::printf("%lld\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()));
    std::fflush(stdout);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
