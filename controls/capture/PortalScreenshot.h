#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

namespace kelo::capture {

// A picture of the whole desktop from the desktop portal (org.freedesktop.portal.Screenshot on the session
// bus), for desktops that give applications no picture of the screen themselves (Wayland). The portal answers
// later through a Response signal on a request object; the picture comes as a file URI.
//
//   auto *portal = new PortalScreenshot(this);
//   connect(portal, &PortalScreenshot::finished, this, [](PortalScreenshot::Outcome outcome, const QImage &picture) { … });
//   portal->request();
//
// Exactly one finished() follows each request().
class PortalScreenshot : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Taken,       // the picture is there
        Cancelled,   // the user declined in the portal's dialog
        Unavailable, // no portal, or it failed, or its file could not be read
    };
    Q_ENUM(Outcome)

    explicit PortalScreenshot(QObject *parent = nullptr);

    // Asks the portal on `bus` (the session bus by default) for a non-interactive screenshot.
    void request(const QDBusConnection &bus = QDBusConnection::sessionBus());

signals:
    void finished(kelo::capture::PortalScreenshot::Outcome outcome, const QImage &picture);

private slots:
    void onResponse(uint response, const QVariantMap &results);

private:
    void listen(const QString &requestPath);
    void finish(Outcome outcome, const QImage &picture = {});

    QDBusConnection m_bus;
    QString m_requestPath;
    bool m_done = true;
};

} // namespace kelo::capture
