/*
 * Decodes and checks signed query and form texts. splitAmp breaks a text at every '&',
 * takeSignature peels the trailing signature off the non-empty parts, and signatureOf hashes the
 * sorted parts with the key. checkSignedForm tries a single part as sent, and otherwise the parts
 * with their values decoded. checkSignedQuery compares the parts exactly as sent; both return the
 * matching parts as Params. parseQuery is the unsigned path and decodes keys as well as values.
 */
#include "devserver/SignCheck.h"

#include "devserver/Crypto.h"

#include <algorithm>

namespace kelo::devserver::sign {

namespace {

// Returns -1 for a non-hex character, which makes urlDecode leave that '%' sequence as it stands.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::vector<std::string> splitAmp(std::string_view text)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= keeps a final empty part: "a&&b" gives "a", "", "b". A trailing "&" adds an empty
    // last part, and an empty text gives one empty part.
    while (start <= text.size()) {
        const size_t end = std::min(text.find('&', start), text.size());
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool isDigest(std::string_view text)
{
    // Only lower-case hex passes, so an upper-case signature is refused before any hashing.
    return text.size() == 32
        && std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::pair<std::string, std::string> keyValue(const std::string &part)
{
    const size_t eq = part.find('=');
    // A part without '=' becomes an empty key whose value is the whole part.
    if (eq == std::string::npos)
        return {std::string(), part};
    return {part.substr(0, eq), part.substr(eq + 1)};
}

// The decoded form of one sent part: the key as sent, the value decoded once.
std::string decodedPart(const std::string &part)
{
    const size_t eq = part.find('=');
    if (eq == std::string::npos)
        return urlDecode(part);
    // Only the value is decoded, so "a%20b=x%20y" becomes "a%20b=x y".
    return part.substr(0, eq + 1) + urlDecode(std::string_view(part).substr(eq + 1));
}

Params paramsOf(const std::vector<std::string> &parts)
{
    Params params;
    for (const std::string &part : parts) {
        auto [key, value] = keyValue(part);
        params.add(std::move(key), std::move(value));
    }
    return params;
}

// Splits off the trailing "signature=" part; empty parts (a doubled "&") are not parameters.
bool takeSignature(std::string_view text, std::vector<std::string> &parts, std::string &signature, std::string &reason)
{
    parts = splitAmp(text);
    // Empty parts are dropped before the check that the signature comes last, so
    // "a=1&&signature=…" still passes this step.
    std::erase_if(parts, [](const std::string &p) { return p.empty(); });
    if (parts.empty() || !parts.back().starts_with("signature=")) {
        reason = "no signature";
        return false;
    }
    // Ten characters is the length of "signature=".
    signature = parts.back().substr(10);
    parts.pop_back();
    if (!isDigest(signature)) {
        reason = "signature is not 32 lower-case hex digits";
        return false;
    }
    if (parts.empty()) {
        reason = "nothing signed";
        return false;
    }
    return true;
}

} // namespace

std::string urlDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
            out += char(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string urlEncode(std::string_view text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
            || c == '.' || c == '~') {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // The high nibble comes first, then the low one, in upper case: the byte 0xE4 becomes
            // "%E4".
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string Params::get(std::string_view key) const
{
    // A linear scan, so with a duplicated key the first pair wins.
    for (const auto &[k, v] : m_pairs)
        if (k == key)
            return v;
    return {};
}

bool Params::has(std::string_view key) const
{
    return std::any_of(m_pairs.begin(), m_pairs.end(), [&](const auto &p) { return p.first == key; });
}

std::string signatureOf(std::vector<std::string> parts, std::string_view key)
{
    // Sorting is bytewise on the whole "key=value" text: "a=2" comes before "ab=1" because '='
    // sorts below 'b'. parts is taken by value, so the caller's order stays as it was.
    std::sort(parts.begin(), parts.end());
    std::string text;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            text += '&';
        text += parts[i];
    }
    text += key;
    return crypto::md5Hex(text);
}

Checked checkSignedForm(std::string_view text, std::string_view key)
{
    Checked result;
    std::vector<std::string> parts;
    std::string signature;
    if (!takeSignature(text, parts, signature, result.reason))
        return result;
    std::vector<std::string> decoded;
    for (const std::string &part : parts)
        decoded.push_back(decodedPart(part));
    // One parameter is signed and sent as it stands; several are sent with their values encoded.
    if (parts.size() == 1 && signatureOf(parts, key) == signature) {
        result.ok = true;
        result.params = paramsOf(parts);
    } else if (signatureOf(decoded, key) == signature) {
        result.ok = true;
        result.params = paramsOf(decoded);
    } else {
        result.reason = "signature mismatch";
    }
    return result;
}

Checked checkSignedQuery(std::string_view text, std::string_view key)
{
    Checked result;
    std::vector<std::string> parts;
    std::string signature;
    if (!takeSignature(text, parts, signature, result.reason))
        return result;
    // There is no decoding here: a value sent as "x%20y" is signed as that text and reaches params
    // undecoded.
    if (signatureOf(parts, key) != signature) {
        result.reason = "signature mismatch";
        return result;
    }
    result.ok = true;
    result.params = paramsOf(parts);
    return result;
}

Params parseQuery(std::string_view text)
{
    Params params;
    // Unlike the signed checks, this decodes keys too and skips empty parts.
    for (const std::string &part : splitAmp(text)) {
        if (part.empty())
            continue;
        auto [k, v] = keyValue(part);
        params.add(urlDecode(k), urlDecode(v));
    }
    return params;
}

} // namespace kelo::devserver::sign
