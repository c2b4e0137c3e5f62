#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Checks the "signature" parameter the client puts on sign-on bodies, tracking queries, the page opener and
// the QR picture address: MD5 (lower-case hex) over the parameters, sorted by their whole "key=value" text
// and joined by "&", followed by the shared signing key. Written from the signing rules alone, so that it
// cross-checks the client's signer rather than repeating it.
namespace kelo::devserver::sign {

// "+" is a space, "%" and two hex digits a byte; a stray "%" stays as it is.
std::string urlDecode(std::string_view text);
// Letters, digits and "-", "_", ".", "~" stay; a space becomes "+"; every other byte "%XX".
std::string urlEncode(std::string_view text);

class Params
{
public:
    void add(std::string key, std::string value) { m_pairs.emplace_back(std::move(key), std::move(value)); }
    std::string get(std::string_view key) const; // the first value of the key, or empty text
    bool has(std::string_view key) const;
    const std::vector<std::pair<std::string, std::string>> &pairs() const { return m_pairs; }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
};

struct Checked
{
    bool ok = false;
    std::string reason; // why it was refused
    Params params;      // the parameters as the client's caller gave them (signature excluded)
};

// The signature of parameter parts: sorted, joined by "&", the key appended, MD5.
std::string signatureOf(std::vector<std::string> parts, std::string_view key);

// A signed form text (sign-on body, opener query, QR picture query): "key=" + encoded value parts, then
// "&signature=" and 32 hex digits. A text of one parameter carries its value unencoded.
Checked checkSignedForm(std::string_view text, std::string_view key);

// A signed tracking query: the parameters exactly as given (not encoded, any order), then the signature.
Checked checkSignedQuery(std::string_view text, std::string_view key);

// Splits a plain query or form text into decoded parameters, without any signature check.
Params parseQuery(std::string_view text);

} // namespace kelo::devserver::sign
