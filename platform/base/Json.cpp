/*
 * Wraps the JsonCpp reader and writer so callers can parse, query and print service JSON without
 * exceptions and with lenient number rules. parse and parseObject run text through a per-thread
 * reader and turn any refusal or thrown error into an empty optional. member, objectOf and arrayOf
 * look up keys and fall back to one shared static null value, so the references they return stay
 * valid for any input. The to* converters map each JSON type onto an integer, boolean or text,
 * with leadingInteger and fromDouble doing the clamping; write prints through a per-thread compact
 * writer, and toText uses it for reals.
 */
#include "platform/base/Json.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cmath>
#include <limits>
#include <memory>
#include <sstream>

namespace kelo::json {

namespace {

// One null value shared by every lookup that misses, so a reference can be returned without
// allocating.
const Json::Value &nullValue()
{
    static const Json::Value value;
    return value;
}

std::int64_t leadingInteger(const std::string &text)
{
    size_t i = 0;
    // Skips the space and every control character from tab through carriage return.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::uint64_t value = 0;
    constexpr std::uint64_t limit = std::uint64_t(std::numeric_limits<std::int64_t>::max());
    // Stops at the first non-digit, so " 42abc" gives 42 and "abc" gives 0; "9999999999999999999"
    // passes the limit at its last digit and is pinned to the int64 maximum.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + std::uint64_t(text[i] - '0');
        if (value > limit) {
            value = limit;
            break;
        }
    }
    return negative ? -std::int64_t(value) : std::int64_t(value);
}

std::int64_t fromDouble(double d)
{
    if (std::isnan(d))
        return 0;
    // Pins reals near or beyond the int64 range before the cast; the cast truncates toward zero,
    // so 3.9 gives 3 and -3.9 gives -3.
    if (d >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return std::int64_t(d);
}

// The reader and the writer are built once per thread: building one costs more than reading a short reply.
// Each resets its state at the start of every call, also after a call that threw.
Json::CharReader &threadReader()
{
    thread_local const std::unique_ptr<Json::CharReader> reader = [] {
        Json::CharReaderBuilder builder;
        builder["collectComments"] = false;
        return std::unique_ptr<Json::CharReader>(builder.newCharReader());
    }();
    return *reader;
}

Json::StreamWriter &threadWriter()
{
    thread_local const std::unique_ptr<Json::StreamWriter> writer = [] {
        Json::StreamWriterBuilder builder;
        builder["indentation"] = "";
        builder["emitUTF8"] = true;
        return std::unique_ptr<Json::StreamWriter>(builder.newStreamWriter());
    }();
    return *writer;
}

} // namespace

std::optional<Json::Value> parse(std::string_view text)
{
    Json::CharReader &reader = threadReader();
    Json::Value root;
    try {
        // no error text: nobody reads it, and formatting it cost more than the refusal
        if (!reader.parse(text.data(), text.data() + text.size(), &root, nullptr))
            return std::nullopt;
    } catch (const std::exception &) {
        return std::nullopt; // nesting deeper than the reader's limit
    }
    return root;
}

std::optional<Json::Value> parseObject(std::string_view text)
{
    auto root = parse(text);
    // A successful parse of an array, number or string is still refused here.
    if (!root || !root->isObject())
        return std::nullopt;
    return root;
}

std::int64_t toInt64(const Json::Value &value)
{
    switch (value.type()) {
    case Json::intValue: return value.asInt64();
    case Json::uintValue:
        // An unsigned value above the int64 maximum is pinned to that maximum.
        return value.asUInt64() > std::uint64_t(std::numeric_limits<std::int64_t>::max())
            ? std::numeric_limits<std::int64_t>::max()
            : std::int64_t(value.asUInt64());
    case Json::realValue: return fromDouble(value.asDouble());
    case Json::stringValue: return leadingInteger(value.asString());
    case Json::booleanValue: return value.asBool() ? 1 : 0;
    default: return 0;
    }
}

int toInt(const Json::Value &value)
{
    // Keeps the low 32 bits through unsigned casts: 4294967297 gives 1, and -1 stays -1.
    return int(std::uint32_t(std::uint64_t(toInt64(value))));
}

bool toBool(const Json::Value &value)
{
    switch (value.type()) {
    case Json::booleanValue: return value.asBool();
    // "true" or a text that starts with a nonzero integer: " 7x" is true, while "false", "TRUE"
    // and "0" are false.
    case Json::stringValue: return value.asString() == "true" || leadingInteger(value.asString()) != 0;
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue: return toInt64(value) != 0;
    default: return false;
    }
}

std::string toText(const Json::Value &value)
{
    switch (value.type()) {
    case Json::stringValue: return value.asString();
    case Json::intValue: return std::to_string(value.asInt64());
    case Json::uintValue: return std::to_string(value.asUInt64());
    case Json::realValue: {
        // A real goes through the writer so its text matches what write prints for it.
        std::string text = write(value);
        return text;
    }
    case Json::booleanValue: return value.asBool() ? "true" : "false";
    default: return {};
    }
}

const Json::Value &member(const Json::Value &object, const char *key)
{
    if (!object.isObject())
        return nullValue();
    const Json::Value *found = object.find(key, key + std::char_traits<char>::length(key));
    return found ? *found : nullValue();
}

bool has(const Json::Value &object, const char *key)
{
    // Unlike member, this counts a member that is present with a null value.
    return object.isObject() && object.isMember(key);
}

const Json::Value &objectOf(const Json::Value &object, const char *key)
{
    const Json::Value &m = member(object, key);
    return m.isObject() ? m : nullValue();
}

const Json::Value &arrayOf(const Json::Value &object, const char *key)
{
    const Json::Value &m = member(object, key);
    return m.isArray() ? m : nullValue();
}

std::string write(const Json::Value &value)
{
    std::ostringstream out;
    threadWriter().write(value, &out);
    return std::move(out).str();
}

} // namespace kelo::json
