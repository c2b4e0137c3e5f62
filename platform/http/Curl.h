#pragma once

#include <QtPlugin>

#include <curl/curl.h>

namespace kelo::http {

// libcurl is not linked into the client: its TLS stack and the libraries it pulls in would be loaded at every
// start, before the first window, although the first request runs later on a worker thread. The functions the
// client calls are reached through this table instead, filled by the "kelo_curl" plugin (curl/CurlPlugin.cpp,
// the one module that links libcurl) the first time any of them is needed. Call them as libcurl's own:
//
//   const CurlApi &curl = curlLib();
//   CURL *handle = curl.easy_init();
//   curl.easy_setopt(handle, CURLOPT_URL, url.c_str());
//
// One line per function in KELO_CURL_FUNCTIONS: the member `name` is libcurl's `curl_name`, with its exact type.
#define KELO_CURL_FUNCTIONS(X)                                                                                    \
    X(global_init)                                                                                                \
    X(global_cleanup)                                                                                             \
    X(easy_init)                                                                                                  \
    X(easy_setopt)                                                                                                \
    X(easy_getinfo)                                                                                               \
    X(easy_perform)                                                                                               \
    X(easy_pause)                                                                                                 \
    X(easy_cleanup)                                                                                               \
    X(easy_strerror)                                                                                              \
    X(easy_header)                                                                                                \
    X(multi_init)                                                                                                 \
    X(multi_add_handle)                                                                                           \
    X(multi_remove_handle)                                                                                        \
    X(multi_perform)                                                                                              \
    X(multi_poll)                                                                                                 \
    X(multi_wakeup)                                                                                               \
    X(multi_info_read)                                                                                            \
    X(multi_cleanup)                                                                                              \
    X(share_init)                                                                                                 \
    X(share_setopt)                                                                                               \
    X(share_cleanup)                                                                                              \
    X(slist_append)                                                                                               \
    X(slist_free_all)                                                                                             \
    X(url)                                                                                                        \
    X(url_set)                                                                                                    \
    X(url_get)                                                                                                    \
    X(url_cleanup)                                                                                                \
    X(free)

struct CurlApi
{
#define KELO_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    KELO_CURL_FUNCTIONS(KELO_CURL_MEMBER)
#undef KELO_CURL_MEMBER
};

// libcurl's functions, loading the plugin on the first call (any thread; libcurl's global initialisation is
// done by then). When the plugin cannot be loaded (the reason is logged) every function fails as libcurl does
// when it cannot start: handles are null, codes are errors, and nothing is transferred.
const CurlApi &curlLib();

// The plugin's root object implements this.
class CurlPlugin
{
public:
    virtual ~CurlPlugin() = default;
    // libcurl's functions, its global initialisation done.
    virtual const CurlApi &api() const = 0;
};

} // namespace kelo::http

#define KeloCurlPlugin_iid "cn.qinghe.kelo.CurlPlugin/1"
Q_DECLARE_INTERFACE(kelo::http::CurlPlugin, KeloCurlPlugin_iid)
