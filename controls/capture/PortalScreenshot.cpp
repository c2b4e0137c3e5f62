/*
 * Asks the desktop portal for a screenshot over D-Bus and turns its asynchronous answer into one
 * finished() signal. request() first subscribes to Response on the request path predicted from a
 * fresh token, then sends the call. If the call's reply names another path, listen() moves the
 * subscription there. onResponse() maps the response code and file URI to an outcome. finish()
 * sets m_done, drops the subscription and emits, so later replies or responses are ignored.
 */
#include "controls/capture/PortalScreenshot.h"

#include "platform/base/Log.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QUrl>
#include <QUuid>

namespace kelo::capture {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The request object the portal will create for this sender and token (the documented naming), so that its
// Response can be subscribed to before the call: a fast portal may answer before the call's reply arrives.
QString requestPathFor(const QDBusConnection &bus, const QString &token)
{
    // For example, the base service ":1.42" becomes "1_42", giving "<kPath>/request/1_42/<token>".
    QString sender = bus.baseService().mid(1); // without the leading ':'
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("%1/request/%2/%3").arg(kPath, sender, token);
}

} // namespace

PortalScreenshot::PortalScreenshot(QObject *parent)
    : QObject(parent)
    , m_bus(QString())
{
}

void PortalScreenshot::request(const QDBusConnection &bus)
{
    m_bus = bus;
    // m_done starts true, so it is reset here before anything can fail; otherwise finish() would
    // emit nothing for this request.
    m_done = false;
    if (!m_bus.isConnected()) {
        KLOG_WARN << "No session bus: no screenshot portal";
        finish(Outcome::Unavailable);
        return;
    }
    // The same token names the predicted path and goes to the portal as handle_token, so both
    // sides agree on the request object.
    const QString token = QStringLiteral("kelo_") + QUuid::createUuid().toString(QUuid::Id128);
    listen(requestPathFor(m_bus, token));

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    const QVariantMap options {{QStringLiteral("handle_token"), token},
                               {QStringLiteral("modal"), true},
                               {QStringLiteral("interactive"), false}};
    call << QString() << options; // no parent window handle: none that every desktop accepts
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        if (reply.isError()) {
            KLOG_WARN << "The screenshot portal is not there: " << reply.error().name().toStdString();
            finish(Outcome::Unavailable);
            return;
        }
        // Older portals chose the request path themselves.
        const QString path = reply.value().path();
        // Skipped once finished, so a Response that arrived before this reply ends the request. It
        // is also skipped when the predicted path was right.
        if (!m_done && path != m_requestPath)
            listen(path);
    });
}

void PortalScreenshot::listen(const QString &requestPath)
{
    // Only one subscription is kept: the previous path's is removed before the new one is added.
    if (!m_requestPath.isEmpty())
        m_bus.disconnect(kService, m_requestPath, kRequestInterface, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
    m_requestPath = requestPath;
    m_bus.connect(kService, requestPath, kRequestInterface, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
}

void PortalScreenshot::onResponse(uint response, const QVariantMap &results)
{
    if (m_done)
        return;
    // Code 1 means the user declined. Any other non-zero code, or a URI that is not a local file,
    // counts as a failure.
    if (response == 1) {
        KLOG_INFO << "The screenshot was declined in the portal";
        finish(Outcome::Cancelled);
        return;
    }
    const QUrl uri(results.value(QStringLiteral("uri")).toString());
    if (response != 0 || !uri.isLocalFile()) {
        KLOG_WARN << "The screenshot portal failed (response " << response << ")";
        finish(Outcome::Unavailable);
        return;
    }
    const QImage picture(uri.toLocalFile());
    if (picture.isNull()) {
        KLOG_WARN << "The screenshot portal's picture could not be read";
        finish(Outcome::Unavailable);
        return;
    }
    finish(Outcome::Taken, picture);
}

void PortalScreenshot::finish(Outcome outcome, const QImage &picture)
{
    // A call error that arrives after a Response has already finished the request emits nothing
    // more.
    if (m_done)
        return;
    m_done = true;
    if (!m_requestPath.isEmpty()) {
        m_bus.disconnect(kService, m_requestPath, kRequestInterface, QStringLiteral("Response"), this,
                         SLOT(onResponse(uint, QVariantMap)));
        m_requestPath.clear();
    }
    emit finished(outcome, picture);
}

} // namespace kelo::capture
