/*
 * Table-driven checks of the text helpers: URL form encoding and decoding, two escaping rules for
 * addresses, trimming of spaces and an MD5 hex digest. Each table pairs an input with the exact
 * expected output, and the input is printed next to any mismatch.
 */
#include "service/Encoding.h"

#include <gtest/gtest.h>

using namespace kelo;

namespace {

struct Case
{
    std::string in;
    std::string out;
};

} // namespace

// Encoding keeps only ASCII letters, digits and -_.~, writes space as + and a literal + as %2B,
// and encodes % itself, so "%2B" becomes "%252B" and encoding twice never collapses.
TEST(Encoding, UrlEncodeKeepsOnlyUnreservedAndTurnsSpaceIntoPlus)
{
    // The last input is built with an explicit length so that its leading NUL byte stays in the
    // string instead of ending the literal.
    const Case cases[] = {
        {"abcXYZ019-_.~", "abcXYZ019-_.~"},
        {"a b", "a+b"},
        {"a+b", "a%2Bb"},
        {"a%2Bb", "a%252Bb"},
        {"k=v&x/y?#", "k%3Dv%26x%2Fy%3F%23"},
        {"\xE4\xB8\xAD", "%E4%B8%AD"},
        {std::string("\x00\x7F", 2), "%00%7F"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(urlEncode(c.in), c.out) << c.in;
}

// Hex digits may be in either case, and one decode undoes exactly one level ("%252B" gives "%2B");
// a % without two hex digits after it is copied through.
TEST(Encoding, UrlDecodeKeepsALonePercent)
{
    const Case cases[] = {
        {"a+b", "a b"},       {"%E4%b8%aD", "\xE4\xB8\xAD"},
        {"%2B%252B", "+%2B"}, {"100%", "100%"},
        {"%4", "%4"},         {"%zz1", "%zz1"},
        {"a%", "a%"},         {"", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(urlDecode(c.in), c.out) << c.in;
    EXPECT_EQ(urlDecode(urlEncode("p@ss w+rd/中")), "p@ss w+rd/中");
}

// Existing %XX sequences, / : = & and . stay, while ?, #, +, ~, {, backslash and non-ASCII bytes
// are encoded, and space becomes %20 rather than +.
TEST(Encoding, EscapeQueryKeepsEncodedTextAndSeparators)
{
    const Case cases[] = {
        {"http://f.example/a_b-c.mp4?x=1&y=%E4%B8%AD", "http://f.example/a_b-c.mp4%3Fx=1&y=%E4%B8%AD"},
        {"a b?c", "a%20b%3Fc"},
        {"a\\b#c+d~{", "a%5Cb%23c%2Bd%7E%7B"},
        {"第1讲.pdf", "%E7%AC%AC1%E8%AE%B2.pdf"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(escapeQuery(c.in), c.out) << c.in;
}

// Once anything needs encoding, the whole value is encoded, including ?, =, & and a bare % (giving
// %25).
TEST(Encoding, EscapeAddressEncodesTheWholeValue)
{
    const Case cases[] = {
        // all-ASCII without reserved characters: unchanged
        {"https://web.example/path/a_b-c.html", "https://web.example/path/a_b-c.html"},
        {"http://web.example/hw?a=1&b=2", "http://web.example/hw%3Fa%3D1%26b%3D2"},
        // the ASCII text before the first non-ASCII character is encoded as well
        {"good day&x=1 作业", "good%20day%26x%3D1%20%E4%BD%9C%E4%B8%9A"},
        {"100% ok", "100%25%20ok"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(escapeAddress(c.in), c.out) << c.in;
}

// A tab at either end is kept.
TEST(Encoding, TrimSpacesRemovesOnlySpacesAtTheEnds)
{
    EXPECT_EQ(trimSpaces("  a b  "), "a b");
    EXPECT_EQ(trimSpaces("\ta "), "\ta");
    EXPECT_EQ(trimSpaces("   "), "");
    EXPECT_EQ(trimSpaces(""), "");
}

// The digest comes as 32 lower-case hex characters.
TEST(Encoding, Md5IsLowerCaseHex)
{
    EXPECT_EQ(md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
}
