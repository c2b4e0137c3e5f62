#pragma once

#include <string>
#include <string_view>

// Byte-wise encoders of the service's URLs and form bodies (UTF-8 in, ASCII out) and their helpers.
namespace kelo {

// The signer's encoding: ASCII letters, digits and "-_.~" stay, a space becomes "+", every other byte "%XX".
std::string urlEncode(std::string_view text);
// "+" becomes a space and "%" with two hex digits the byte they spell; a "%" without them stays as it is.
std::string urlDecode(std::string_view text);

// Download addresses and query values: letters, digits and "%&-./:=_" stay (so encoded text passes
// unchanged), a space becomes "%20", every other byte "%XX".
std::string escapeQuery(std::string_view text);
// A value inside an address (the page opener's target, a typed comment): letters, digits and "-./:_" stay,
// a space becomes "%20", every other byte "%XX", over the whole text.
std::string escapeAddress(std::string_view text);

// Without leading and trailing space characters (only " ").
std::string trimSpaces(std::string_view text);

// MD5 of the bytes as 32 lower-case hex digits.
std::string md5Hex(std::string_view text);

} // namespace kelo
