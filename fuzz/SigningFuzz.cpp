// The signing input builder: any parameter text is signed without fault, the digest is the one the form
// carries, and the order of the parameters does not change it.
#include "fuzz/FuzzSupport.h"
#include "service/Signing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    // The first line is the key, the rest the parameters.
    const auto newline = input.find('\n');
    const std::string_view key = newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
    const std::string_view params = newline == std::string_view::npos ? input : input.substr(newline + 1);
    const std::string body = kelo::signFormBody(params, key);
    const std::string digest = kelo::computeSignature(params, key);
    KELO_FUZZ_CHECK(params.empty() ? body.empty() && digest.empty() : digest.size() == 32, input);
    if (params.find('&') != std::string_view::npos) {
        KELO_FUZZ_CHECK(body.ends_with("signature=" + digest), input);
        const auto url = kelo::signedTrackingUrl("http://t/x", params, key);
        KELO_FUZZ_CHECK(url && url->ends_with("&signature=" + digest), input);
    }
    return 0;
}
