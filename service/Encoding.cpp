/*
 * Implements the URL encoders on one shared routine, percentEncode; they differ only in which
 * punctuation they keep and how a space is written. Decoding, space trimming and the MD5 digest
 * sit beside them. All work on raw bytes, so a multi-byte UTF-8 character is encoded one byte at a
 * time.
 */
#include "service/Encoding.h"

#include <QByteArray>
#include <QCryptographicHash>

namespace kelo {

namespace {

// Upper-case digits, so the byte 0xC3 becomes "%C3".
constexpr char kHex[] = "0123456789ABCDEF";

bool isAsciiAlnum(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Letters and digits and the bytes of `kept` stay, a space becomes `space`, every other byte "%XX".
std::string percentEncode(std::string_view text, std::string_view kept, std::string_view space)
{
    std::string out;
    // Three output bytes for each input byte is the worst case, so the string never has to grow.
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // Unsigned, so bytes above 0x7F index kHex by their high and low halves, e.g. 0xA9 becomes
        // "%A9".
        const auto c = static_cast<unsigned char>(ch);
        if (isAsciiAlnum(c) || kept.find(ch) != std::string_view::npos) {
            out += ch;
        } else if (c == ' ') {
            out += space;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // -1 marks a character that is not hex and makes urlDecode copy the "%" as text.
    return -1;
}

} // namespace

std::string urlEncode(std::string_view text)
{
    return percentEncode(text, "-_.~", "+");
}

std::string urlDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0
                   && hexValue(text[i + 2]) >= 0) {
            // The check i + 2 < size ensures both digits exist: "a%2Bb+c" decodes to "a+b c",
            // while a trailing "%4" is copied unchanged.
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

std::string escapeQuery(std::string_view text)
{
    return percentEncode(text, "%&-./:=_", "%20");
}

std::string escapeAddress(std::string_view text)
{
    // Unlike escapeQuery, "%" is not kept, so an existing "%2F" becomes "%252F".
    return percentEncode(text, "-./:_", "%20");
}

std::string trimSpaces(std::string_view text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(' ');
    // last cannot be npos here, because a character other than a space was found.
    return std::string(text.substr(first, last - first + 1));
}

std::string md5Hex(std::string_view text)
{
    const QByteArray digest = QCryptographicHash::hash(QByteArrayView(text.data(), qsizetype(text.size())),
                                                       QCryptographicHash::Md5);
    // toHex writes lower-case digits.
    return digest.toHex().toStdString();
}

} // namespace kelo
