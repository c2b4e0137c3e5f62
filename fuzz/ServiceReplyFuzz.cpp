// The reply envelopes of the client API and of the sign-on service.
#include "fuzz/FuzzSupport.h"
#include "service/ServiceReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    const kelo::ClientApiReply api = kelo::readClientApiReply(input);
    KELO_FUZZ_CHECK(api.result.isNull() || api.result.isObject(), input);
    (void)kelo::readSignOnReply(input);
    return 0;
}
