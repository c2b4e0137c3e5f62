/*
 * Keeps the client's one proxy setting behind a mutex and turns it into either a route for
 * connections that are not HTTP or the proxy URL libcurl takes. currentProxy and setCurrentProxy
 * copy the whole setting under g_mutex, so a reader on any thread never sees half of an update.
 * routeFor uses the Manual fields directly; in System mode it checks no_proxy with bypassesProxy
 * first, then parses all_proxy with parseProxyUrl.
 */
#include "platform/http/Proxy.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace kelo::http {

namespace {

std::mutex g_mutex;

// A function-local static, created on first use; it is only read or written while g_mutex is held.
Proxy &current()
{
    static Proxy proxy;
    return proxy;
}

// The lower-case name is tried first, and an empty value counts as unset, so an empty no_proxy
// falls through to NO_PROXY; "" when neither has a value.
std::string variable(Environment environment, const char *lower, const char *upper)
{
    for (const char *name : {lower, upper}) {
        const char *value = environment(name);
        if (value && *value)
            return value;
    }
    return {};
}

// A proxy as the environment names it: "[scheme://][user[:password]@]host[:port]".
ProxyRoute parseProxyUrl(const std::string &text)
{
    QString value = QString::fromStdString(text).trimmed();
    if (!value.contains(QStringLiteral("://")))
        value.prepend(QStringLiteral("http://"));
    const QUrl url(value, QUrl::StrictMode);
    ProxyRoute route;
    // An unparsable URL or one without a host yields the default route, Direct.
    if (!url.isValid() || url.host().isEmpty())
        return route;
    const QString scheme = url.scheme().toLower();
    const bool socks5 = scheme == u"socks5" || scheme == u"socks5h";
    // Every other scheme, https included, counts as an HTTP proxy.
    route.via = socks5 ? ProxyRoute::Via::Socks5 : ProxyRoute::Via::Http;
    route.host = url.host().toStdString();
    route.port = url.port(1080); // libcurl's default proxy port
    route.user = url.userName(QUrl::FullyDecoded).toStdString();
    route.password = url.password(QUrl::FullyDecoded).toStdString();
    return route;
}

} // namespace

Proxy currentProxy()
{
    std::lock_guard lock(g_mutex);
    return current();
}

void setCurrentProxy(const Proxy &proxy)
{
    std::lock_guard lock(g_mutex);
    current() = proxy;
}

bool bypassesProxy(const std::string &noProxy, const std::string &host)
{
    const QString name = QString::fromStdString(host).toLower();
    // an IPv4 or IPv6 address matches only itself, never as a "sub-domain"
    const bool address = name.contains(QLatin1Char(':'))
        || std::all_of(name.begin(), name.end(), [](QChar c) { return c.isDigit() || c == u'.'; });
    for (QString entry : QString::fromStdString(noProxy).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        entry = entry.trimmed().toLower();
        if (entry == u"*")
            return true;
        if (entry.startsWith(QLatin1Char('.')))
            entry.remove(0, 1);
        if (entry.isEmpty())
            continue;
        // For example, the entry ".example.com" matches "example.com" and "api.example.com" but
        // not "badexample.com".
        if (name == entry || (!address && name.endsWith(QLatin1Char('.') + entry)))
            return true;
    }
    return false;
}

ProxyRoute routeFor(const Proxy &proxy, const std::string &host, Environment environment)
{
    switch (proxy.mode) {
    case Proxy::Mode::None:
        return {};
    case Proxy::Mode::Manual:
        if (!proxy.usable())
            return {};
        return {proxy.kind == Proxy::Kind::Socks5 ? ProxyRoute::Via::Socks5 : ProxyRoute::Via::Http, proxy.host,
                proxy.port, proxy.user, proxy.password};
    case Proxy::Mode::System:
        break;
    }
    // Without an environment function, the process environment is read through getenv.
    if (!environment)
        environment = [](const char *name) -> const char * { return std::getenv(name); };
    if (bypassesProxy(variable(environment, "no_proxy", "NO_PROXY"), host))
        return {};
    const std::string all = variable(environment, "all_proxy", "ALL_PROXY");
    return all.empty() ? ProxyRoute {} : parseProxyUrl(all);
}

std::string curlProxyUrl(const Proxy &proxy)
{
    if (proxy.mode != Proxy::Mode::Manual || !proxy.usable())
        return {};
    // socks5h lets the proxy resolve host names rather than the client.
    const char *scheme = proxy.kind == Proxy::Kind::Socks5 ? "socks5h://" : "http://";
    const QString host = QString::fromStdString(proxy.host);
    // an IPv6 address is written in brackets
    const QString shownHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return scheme + shownHost.toStdString() + ':' + std::to_string(proxy.port);
}

} // namespace kelo::http
