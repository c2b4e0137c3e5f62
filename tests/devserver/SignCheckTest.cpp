// The devserver's signature check against bodies built by the signing rules, including the cases the rules
// single out (one parameter, spaces, a "+" in a password, tracking order, the page opener).
#include "devserver/SignCheck.h"
#include "tests/devserver/TestSigner.h"

#include <gtest/gtest.h>

using namespace kelo::devserver;
using kelo::testing::kSigningKey;
using kelo::testing::md5;

TEST(SignCheck, TicketAndSourceSortAndEncodeOnce)
{
    // ticket and source, in that order: the hash covers "source=pc&ticket=<raw>", the body carries the value
    // URL-encoded once.
    const std::string ticket = "TK a/b+c";
    // Sorted by name, the source comes before the ticket. In the body, urlEncode turns the space
    // into "+", "/" into %2F and "+" into %2B, while the hash covers the raw value.
    const std::string body = "source=pc&ticket=TK+a%2Fb%2Bc&signature=" + md5("source=pc&ticket=" + ticket + kSigningKey);
    EXPECT_EQ(kelo::testing::signForm("ticket=" + ticket + "&source=pc"), body);
    // The checker gives back the parameters decoded once.
    const sign::Checked c = sign::checkSignedForm(body, kSigningKey);
    ASSERT_TRUE(c.ok) << c.reason;
    EXPECT_EQ(c.params.get("ticket"), ticket);
    EXPECT_EQ(c.params.get("source"), "pc");
}

TEST(SignCheck, SingleParameterIsSentUnencoded)
{
    // Written by hand in the shape signForm uses when there is no "&": sortedParts then returns
    // nothing, so the text is both hashed and sent as it is.
    const std::string body = "mobile=13800000000&signature=" + md5("mobile=13800000000" + kSigningKey);
    const sign::Checked c = sign::checkSignedForm(body, kSigningKey);
    ASSERT_TRUE(c.ok) << c.reason;
    EXPECT_EQ(c.params.get("mobile"), "13800000000");
}

TEST(SignCheck, PasswordWithPlusReachesTheHashAsPercent2B)
{
    // The caller URL-encodes the typed password "a+b c" first; the signer encodes it again.
    const std::string param = "m=13800000001&p=" + kelo::testing::urlEncode("a+b c") + "&source=pc";
    const std::string body = kelo::testing::signForm(param);
    EXPECT_NE(body.find("p=a%252Bb%2Bc&"), std::string::npos) << body;
    const sign::Checked c = sign::checkSignedForm(body, kSigningKey);
    ASSERT_TRUE(c.ok) << c.reason;
    // Decoding once recovers the text that was hashed. A second urlDecode recovers the typed
    // password.
    EXPECT_EQ(c.params.get("p"), "a%2Bb+c");
    EXPECT_EQ(sign::urlDecode(c.params.get("p")), "a+b c");
}

TEST(SignCheck, RefusesWhatACorrectClientCannotSend)
{
    const std::string good = kelo::testing::signForm("sessionId=S1&smsCode=123456&source=pc");
    ASSERT_TRUE(sign::checkSignedForm(good, kSigningKey).ok);
    struct Case
    {
        const char *what;
        std::string body;
    };
    std::string upper = good;
    // Only the last 32 characters, the hex digest, are made upper case. md5 produces lower case.
    std::transform(upper.end() - 32, upper.end(), upper.end() - 32, [](unsigned char c) { return char(std::toupper(c)); });
    // Each case differs from the good body in one way: a value changed under the old digest, a
    // different key, no signature, an upper-case digest, a short digest, or an empty body.
    const Case cases[] = {
        {"changed value", "sessionId=S1&smsCode=654321&source=pc&signature=" + good.substr(good.size() - 32)},
        {"other key", kelo::testing::signForm("sessionId=S1&smsCode=123456&source=pc", "another-key-of-19ch")},
        {"no signature", "sessionId=S1&smsCode=123456&source=pc"},
        {"upper-case digest", upper},
        {"short digest", "sessionId=S1&signature=abc"},
        {"empty", ""},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(sign::checkSignedForm(c.body, kSigningKey).ok) << c.what;
}

TEST(SignCheck, TrackingQueryKeepsTheCallersOrder)
{
    const std::string query = kelo::testing::signQuery("userId=10001&source=PC&appType=0&platform=3");
    EXPECT_TRUE(query.starts_with("userId=10001&source=PC&appType=0&platform=3&signature="));
    // The body keeps the caller's order, but the hash covers the parameters sorted by name:
    // appType, platform, source, userId.
    EXPECT_EQ(query.substr(query.size() - 32), md5("appType=0&platform=3&source=PC&userId=10001" + kSigningKey));
    const sign::Checked c = sign::checkSignedQuery(query, kSigningKey);
    ASSERT_TRUE(c.ok) << c.reason;
    EXPECT_EQ(c.params.get("userId"), "10001");
    // Moving the valid signature onto a query with a different userId must fail.
    EXPECT_FALSE(sign::checkSignedQuery("userId=10002&source=PC&appType=0&platform=3" + query.substr(query.find("&signature")),
                                        kSigningKey)
                     .ok);
}

TEST(SignCheck, PageOpenerCoversTheRawAddress)
{
    // "?", "=" and "&" of the address travel as %3F, %3D and %26; ":" and "/" stay; the hash has them raw.
    const std::string address = "http://127.0.0.1:1/tk/practice/1?subId=2&type=1";
    // Built by hand: only "?", "=" and "&" are escaped. The hash covers rl, tc and ud sorted by
    // name, with the raw address.
    const std::string query = "tc=TK1&ud=10001&rl=http://127.0.0.1:1/tk/practice/1%3FsubId%3D2%26type%3D1&signature="
        + md5("rl=" + address + "&tc=TK1&ud=10001" + kSigningKey);
    const sign::Checked c = sign::checkSignedForm(query, kSigningKey);
    ASSERT_TRUE(c.ok) << c.reason;
    EXPECT_EQ(c.params.get("rl"), address);
}

TEST(SignCheck, UrlDecodeKeepsAStrayPercent)
{
    // "%2" has too few hex digits and "%" at the end has none, so both stay as they are. "+"
    // becomes a space, and lower-case hex pairs decode too.
    EXPECT_EQ(sign::urlDecode("a%2"), "a%2");
    EXPECT_EQ(sign::urlDecode("%e4%b8%ad+x%"), "中 x%");
}
