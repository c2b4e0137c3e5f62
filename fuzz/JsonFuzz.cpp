// The lenient JSON reader: any bytes parse or are refused, and every member reads by the lenient rule.
#include "fuzz/FuzzSupport.h"
#include "platform/base/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    const auto root = kelo::json::parse(input);
    if (!root)
        return 0;
    const auto readAll = [](const Json::Value &value) {
        (void)kelo::json::toInt64(value);
        (void)kelo::json::toBool(value);
        (void)kelo::json::toText(value);
    };
    readAll(*root);
    if (root->isObject()) {
        for (const auto &name : root->getMemberNames()) {
            const Json::Value &member = kelo::json::member(*root, name.c_str());
            readAll(member);
            (void)kelo::json::objectOf(*root, name.c_str());
            (void)kelo::json::arrayOf(*root, name.c_str());
        }
    } else if (root->isArray()) {
        for (const auto &element : *root)
            readAll(element);
    }
    // What we write we read back as the same document.
    const std::string written = kelo::json::write(*root);
    const auto again = kelo::json::parse(written);
    KELO_FUZZ_CHECK(again && kelo::json::write(*again) == written, input);
    return 0;
}
