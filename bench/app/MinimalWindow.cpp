// The anchor of the start-up benchmark: the least a Qt Widgets program does to show one window of the login
// window's size. Prints the moment the window was shown (milliseconds since the epoch) and the main thread's CPU
// time until then (milliseconds), and ends.
#include <QApplication>
#include <QDateTime>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <ctime>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(350, 410);
    window.setWindowTitle(QStringLiteral("青禾直播课堂"));
    window.show();
    timespec cpu {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    std::printf("%lld %.1f\n", static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
    std::fflush(stdout);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}
