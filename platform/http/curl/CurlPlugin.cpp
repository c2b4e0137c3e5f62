// The one module of the client that links libcurl (and through it the TLS stack): loaded with the first
// request, so that starting the client does not load them (platform/http/Curl.h).
#include "platform/http/Curl.h"

#include <QObject>

namespace {

kelo::http::CurlApi linkedApi()
{
    kelo::http::CurlApi api;
#define KELO_CURL_LINKED(name) api.name = &::curl_##name;
    KELO_CURL_FUNCTIONS(KELO_CURL_LINKED)
#undef KELO_CURL_LINKED
    return api;
}

class CurlPluginImpl : public QObject, public kelo::http::CurlPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KeloCurlPlugin_iid)
    Q_INTERFACES(kelo::http::CurlPlugin)

public:
    // Created once, by the loader, under its lock: no other thread uses libcurl before this returns.
    // When it fails, curl_easy_init tries again and answers null.
    CurlPluginImpl() { curl_global_init(CURL_GLOBAL_ALL); }
    // The plugin stays loaded until the process ends; handles may still be alive when this runs.
    ~CurlPluginImpl() override = default;

    const kelo::http::CurlApi &api() const override { return m_api; }

private:
    kelo::http::CurlApi m_api = linkedApi();
};

} // namespace

#include "CurlPlugin.moc"
