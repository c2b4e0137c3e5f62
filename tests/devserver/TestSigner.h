#pragma once

#include <QCryptographicHash>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// The client's signing rules, written out once more for the tests: they build what a correct client sends.
namespace kelo::testing {

inline const std::string kSigningKey = "Qh#pc2018!kelo&sign";

inline std::string md5(const std::string &text)
{
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Md5).toHex().toStdString();
}

// Letters, digits, "-_.~" stay; space is "+"; everything else "%XX".
inline std::string urlEncode(const std::string &text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += char(c);
        else if (c == ' ')
            out += '+';
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

// Letters, digits and the bytes of `keep` stay; every other byte "%XX" (the opener's and the day query's escapes).
inline std::string percentEncodeExcept(const std::string &text, std::string_view keep)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || keep.find(char(c)) != std::string_view::npos)
            out += char(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

inline std::vector<std::string> sortedParts(const std::string &text)
{
    std::vector<std::string> parts;
    if (text.find('&') == std::string::npos)
        return parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('&', start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (!parts.empty() && parts.back().empty())
        parts.pop_back();
    std::sort(parts.begin(), parts.end());
    return parts;
}

// The signed form body of a parameter text.
inline std::string signForm(const std::string &text, const std::string &key = kSigningKey)
{
    const std::vector<std::string> parts = sortedParts(text);
    std::string hashText;
    std::string body;
    for (const std::string &p : parts) {
        hashText += (hashText.empty() ? "" : "&") + p;
        const size_t eq = p.find('=');
        body += eq == std::string::npos ? urlEncode(p) : p.substr(0, eq + 1) + urlEncode(p.substr(eq + 1));
        body += '&';
    }
    if (parts.empty()) {
        hashText = text;
        body = text + "&";
    }
    return body + "signature=" + md5(hashText + key);
}

// The signed tracking query: the parameters as given, the signature over the sorted ones.
inline std::string signQuery(const std::string &text, const std::string &key = kSigningKey)
{
    std::string hashText;
    for (const std::string &p : sortedParts(text))
        hashText += (hashText.empty() ? "" : "&") + p;
    return text + "&signature=" + md5(hashText + key);
}

} // namespace kelo::testing
