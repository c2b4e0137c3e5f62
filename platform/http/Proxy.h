#pragma once

#include <string>

namespace kelo::http {

// The proxy the user chose in the settings. "System" follows the environment the desktop session sets
// (http_proxy, https_proxy, all_proxy, no_proxy, the upper-case forms as libcurl reads them); "None" connects
// directly whatever the environment says; "Manual" sends every connection through one HTTP or SOCKS5 proxy.
struct Proxy
{
    enum class Mode { System, None, Manual };
    enum class Kind { Http, Socks5 };

    Mode mode = Mode::System;
    Kind kind = Kind::Http;
    std::string host;
    int port = 0;
    std::string user; // empty: no authentication
    std::string password;

    bool operator==(const Proxy &) const = default;
    // A manual proxy with a host and a port (anything else connects as without one).
    bool usable() const { return !host.empty() && port > 0 && port < 65536; }
};

// The proxy every new connection of the client uses, read when a connection starts (any thread).
Proxy currentProxy();
void setCurrentProxy(const Proxy &proxy);

// Where one connection goes: straight to its host, or through an HTTP or a SOCKS5 proxy.
struct ProxyRoute
{
    enum class Via { Direct, Http, Socks5 };
    Via via = Via::Direct;
    std::string host;
    int port = 0;
    std::string user;
    std::string password;

    bool operator==(const ProxyRoute &) const = default;
};

// The route of a connection that is not HTTP (the IM broker's MQTT) to `host`. System mode reads
// `environment` (getenv by default) as libcurl does for such a protocol: all_proxy (or ALL_PROXY) unless
// no_proxy (or NO_PROXY) names the host; a proxy URL may carry user and password; socks5:// and socks5h://
// make it a SOCKS5 proxy, any other scheme an HTTP one.
using Environment = const char *(*)(const char *name);
ProxyRoute routeFor(const Proxy &proxy, const std::string &host, Environment environment = nullptr);

// no_proxy's rule: "*" bypasses every host; otherwise a comma-separated list of names, each matching that
// host and its sub-domains (a leading "." is ignored), or an exact IP address; case-insensitive.
bool bypassesProxy(const std::string &noProxy, const std::string &host);

// The value for libcurl's CURLOPT_PROXY: "" (no proxy), "http://host:port" or "socks5h://host:port".
std::string curlProxyUrl(const Proxy &proxy);

} // namespace kelo::http
