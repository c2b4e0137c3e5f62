#include "platform/http/Curl.h"

#include "platform/base/Log.h"
#include "platform/base/MissingFunction.h"
#include "platform/base/Plugins.h"

#include <type_traits>

namespace kelo::http {

namespace {

// What each of libcurl's functions answers while libcurl is missing: the failure it reports when it cannot
// start or has no memory.
struct CurlFailure
{
    template<typename Result> static Result answer()
    {
        if constexpr (std::is_void_v<Result>)
            return;
        else if constexpr (std::is_same_v<Result, CURLcode>)
            return CURLE_FAILED_INIT;
        else if constexpr (std::is_same_v<Result, CURLMcode>)
            return CURLM_INTERNAL_ERROR;
        else if constexpr (std::is_same_v<Result, CURLSHcode>)
            return CURLSHE_NOT_BUILT_IN;
        else if constexpr (std::is_same_v<Result, CURLUcode>)
            return CURLUE_OUT_OF_MEMORY;
        else if constexpr (std::is_same_v<Result, CURLHcode>)
            return CURLHE_NOT_BUILT_IN;
        else if constexpr (std::is_same_v<Result, const char *>)
            return "libcurl is not available";
        else {
            static_assert(std::is_pointer_v<Result>, "a result CurlFailure does not know");
            return nullptr;
        }
    }
};

CurlApi unavailableApi()
{
    CurlApi api;
#define KELO_CURL_UNAVAILABLE(name) api.name = &MissingFunction<CurlFailure, decltype(api.name)>::call;
    KELO_CURL_FUNCTIONS(KELO_CURL_UNAVAILABLE)
#undef KELO_CURL_UNAVAILABLE
    return api;
}

const CurlApi &loadApi()
{
    // on the start-up path (the version check): the quicker lookup order, libcurl's interface being plain C
    if (auto *loaded = plugin<CurlPlugin>(QStringLiteral("kelo_curl"), PluginLookup::OwnFirst))
        return loaded->api();
    static const CurlApi missing = unavailableApi();
    KLOG_ERROR << "libcurl not available: no request can be sent";
    return missing;
}

} // namespace

const CurlApi &curlLib()
{
    static const CurlApi &api = loadApi();
    return api;
}

} // namespace kelo::http
