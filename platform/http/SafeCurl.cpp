/*
 * Applies the options that every easy handle gets: the URL, http and https only for the request
 * and its redirects, TLS peer and host verification, no signals, the proxy of the settings, and
 * each limit that is above zero. The proxy is read once per call, so a later change of the setting
 * reaches only handles configured after it.
 */
#include "platform/http/SafeCurl.h"

#include "platform/http/Curl.h"
#include "platform/http/Proxy.h"

namespace kelo::http {

namespace {

constexpr long kMaxRedirects = 5;

// System: libcurl reads the environment itself (no_proxy included). None: no proxy whatever the environment
// says. Manual: the one proxy for every host.
void setProxyOptions(CURL *curl)
{
    const Proxy proxy = currentProxy();
    if (proxy.mode == Proxy::Mode::System)
        return;
    const std::string url = curlProxyUrl(proxy);
    // In None mode, or with an unusable manual proxy, the URL is "", which makes libcurl use no
    // proxy even when the environment names one.
    http::curlLib().easy_setopt(curl, CURLOPT_PROXY, url.c_str());
    if (url.empty())
        return;
    // An empty list stops the environment's no_proxy from exempting any host from the manual
    // proxy.
    http::curlLib().easy_setopt(curl, CURLOPT_NOPROXY, "");
    // A password is only set together with a user name.
    if (!proxy.user.empty()) {
        http::curlLib().easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxy.user.c_str());
        http::curlLib().easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxy.password.c_str());
    }
}

} // namespace

void setSafeOptions(void *handle, const std::string &url, const CurlLimits &limits)
{
    CURL *curl = static_cast<CURL *>(handle);
    http::curlLib().easy_setopt(curl, CURLOPT_URL, url.c_str());
    http::curlLib().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    http::curlLib().easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    http::curlLib().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    http::curlLib().easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    http::curlLib().easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    http::curlLib().easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    http::curlLib().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    setProxyOptions(curl);
    // HttpTool passes 0 here, so its handles keep libcurl's connect time-out and rely on the
    // whole-transfer limit.
    if (limits.connectTimeoutSeconds > 0)
        http::curlLib().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectTimeoutSeconds);
    if (limits.timeoutMs > 0)
        http::curlLib().easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.timeoutMs);
    if (limits.lowSpeedSeconds > 0) {
        http::curlLib().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.lowSpeedBytes);
        http::curlLib().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.lowSpeedSeconds);
    }
}

} // namespace kelo::http
