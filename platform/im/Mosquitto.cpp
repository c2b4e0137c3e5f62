/*
 * Gives the rest of the program one table of libmosquitto functions: the table from the kelo_mqtt
 * plugin when it loads, otherwise a table of stubs that answer with failure. The choice is made
 * once, on the first call to mosquittoLib.
 */
#include "platform/im/Mosquitto.h"

#include "platform/base/Log.h"
#include "platform/base/MissingFunction.h"
#include "platform/base/Plugins.h"

#include <type_traits>

namespace kelo::im {

namespace {

// What each of libmosquitto's functions answers while libmosquitto is missing: what it reports when it cannot
// make a client.
struct MosquittoFailure
{
    template<typename Result> static Result answer()
    {
        // Failure by return type: void returns, bool false, int MOSQ_ERR_NOT_SUPPORTED, text a
        // fixed message, any other pointer null; another type fails to compile.
        if constexpr (std::is_void_v<Result>)
            return;
        else if constexpr (std::is_same_v<Result, bool>)
            return false;
        else if constexpr (std::is_same_v<Result, int>)
            return MOSQ_ERR_NOT_SUPPORTED;
        else if constexpr (std::is_same_v<Result, const char *>)
            return "libmosquitto is not available";
        else {
            static_assert(std::is_pointer_v<Result>, "a result MosquittoFailure does not know");
            return nullptr;
        }
    }
};

MosquittoApi unavailableApi()
{
    MosquittoApi api;
#define KELO_MOSQUITTO_UNAVAILABLE(name)                                                                     \
    api.name = &MissingFunction<MosquittoFailure, decltype(api.name)>::call;
    KELO_MOSQUITTO_FUNCTIONS(KELO_MOSQUITTO_UNAVAILABLE)
#undef KELO_MOSQUITTO_UNAVAILABLE
    return api;
}

const MosquittoApi &loadApi()
{
    if (auto *loaded = plugin<MosquittoPlugin>(QStringLiteral("kelo_mqtt")))
        return loaded->api();
    static const MosquittoApi missing = unavailableApi();
    KLOG_ERROR << "libmosquitto not available: the IM service cannot be reached";
    return missing;
}

} // namespace

const MosquittoApi &mosquittoLib()
{
    // A function-local static, so loadApi runs, and any error is logged, only on the first call;
    // C++ makes that initialisation thread-safe.
    static const MosquittoApi &api = loadApi();
    return api;
}

} // namespace kelo::im
