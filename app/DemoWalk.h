#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QTimer;

namespace kelo {

// "--demo-walk DIR" (make demo without a display): drives the real windows as a user would — the login page,
// the QR page, signing in with the demo password, the main window, its menu, the settings, feedback and about
// windows, the class window with the class list, the course list of the first class with a courseware download
// started and finished, the audit classes and the upgrade offers, the class menu and the schedule tab, the team chat, the screenshot tool mid-drawing and
// the picture preview of the screenshot it sent — and writes a screenshot of the screen at each
// step into DIR. Ends the client when done (code 0), when a step does not come about within its time, or when
// a step presses a name that no visible control or more than one has (code 1).
class DemoWalk : public QObject
{
    Q_OBJECT
public:
    explicit DemoWalk(QString outDir, QObject *parent = nullptr);
    void start();

private:
    struct Step
    {
        QString what;
        std::function<bool()> ready; // polled until true
        std::function<void()> act;   // then run
        int settleMs = 300;          // then waited before the screenshot
        QString shot;                // empty: no screenshot
    };

    void poll();
    // Ends the walk (code 1) when a step's press failed.
    bool failed();
    void finishStep();
    void shoot(const QString &name);
    void end(int code);

    QString m_outDir;
    int m_coursewareRow = -1; // the course row whose courseware the walk downloads
    QString m_capturedPicture; // the file the screenshot tool sent
    bool m_captureDone = false;
    std::vector<Step> m_steps;
    size_t m_current = 0;
    int m_waitedMs = 0;
    QTimer *m_timer;
};

} // namespace kelo
