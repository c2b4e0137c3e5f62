// The URL and form encoders and the decoder: whatever is encoded decodes to itself, and every encoding is
// plain ASCII without spaces.
#include "fuzz/FuzzSupport.h"
#include "service/Encoding.h"

#include <algorithm>

namespace {

bool isPlainAscii(const std::string &text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    const std::string form = kelo::urlEncode(input);
    KELO_FUZZ_CHECK(isPlainAscii(form), input);
    KELO_FUZZ_CHECK(kelo::urlDecode(form) == input, input);
    const std::string address = kelo::escapeAddress(input);
    KELO_FUZZ_CHECK(isPlainAscii(address), input);
    KELO_FUZZ_CHECK(kelo::urlDecode(address) == input, input);
    // The query escape leaves "%" as it is (encoded text passes unchanged), so it is applied once only.
    const std::string query = kelo::escapeQuery(input);
    KELO_FUZZ_CHECK(isPlainAscii(query) && kelo::escapeQuery(query) == query, input);
    (void)kelo::urlDecode(input);
    const std::string trimmed = kelo::trimSpaces(input);
    KELO_FUZZ_CHECK(trimmed.empty() || (trimmed.front() != ' ' && trimmed.back() != ' '), input);
    KELO_FUZZ_CHECK(kelo::md5Hex(input).size() == 32, input);
    return 0;
}
