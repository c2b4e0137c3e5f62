#pragma once

#include <string>

namespace kelo::http {

// How long a handle may wait; 0 leaves libcurl's default (no limit).
struct CurlLimits
{
    long connectTimeoutSeconds = 30;
    long timeoutMs = 0; // the whole transfer
    long lowSpeedBytes = 0; // abort when slower than this ...
    long lowSpeedSeconds = 0; // ... for this long
};

// The options every libcurl handle of the client gets, whoever performs it: the URL; only http and https, for
// the request and each of its redirects (at most 5); TLS verified (peer and host name); no signals; the
// limits; the proxy of the settings (Proxy.h) as it is when the handle starts. `curl` is a CURL*.
void setSafeOptions(void *curl, const std::string &url, const CurlLimits &limits = {});

} // namespace kelo::http
