#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reading service and peer JSON without exceptions, by the lenient rule: an integer that arrives as a text
// is read from its optional sign and leading decimal digits after any leading white space (0 when there are
// none); a number with a fraction is cut; true and false read as 1 and 0; a missing member, null, an array
// or an object read as 0, false or empty text.
namespace kelo::json {

// The parsed document, or nothing when the text is not JSON.
std::optional<Json::Value> parse(std::string_view text);
// The parsed document when it is an object, or nothing.
std::optional<Json::Value> parseObject(std::string_view text);

std::int64_t toInt64(const Json::Value &value);
int toInt(const Json::Value &value); // the 64-bit value cut to 32 bits
bool toBool(const Json::Value &value);
std::string toText(const Json::Value &value); // a number or boolean as its JSON text

// A member of an object; null when `object` is not an object or lacks the member.
const Json::Value &member(const Json::Value &object, const char *key);
bool has(const Json::Value &object, const char *key);

inline std::int64_t int64Of(const Json::Value &object, const char *key) { return toInt64(member(object, key)); }
inline int intOf(const Json::Value &object, const char *key) { return toInt(member(object, key)); }
inline bool boolOf(const Json::Value &object, const char *key) { return toBool(member(object, key)); }
inline std::string textOf(const Json::Value &object, const char *key) { return toText(member(object, key)); }
// The member when it is an object (or array), else null.
const Json::Value &objectOf(const Json::Value &object, const char *key);
const Json::Value &arrayOf(const Json::Value &object, const char *key);

// Compact JSON text (UTF-8 kept as it is, no line breaks).
std::string write(const Json::Value &value);

} // namespace kelo::json
