// The client's signer (service/) and the devserver's check were written apart from the same rules; here
// each checks the other. A parameter text the client signs must pass the service's check and come back as
// the values the caller gave.
#include "devserver/SignCheck.h"
#include "service/CSessionManager.h"
#include "service/Signing.h"
#include "tests/devserver/TestSigner.h"

#include <gtest/gtest.h>

using namespace kelo::devserver;
using kelo::testing::kSigningKey;

TEST(CrossCheck, ClientFormBodiesPassTheServiceCheck)
{
    // The password is URL-encoded before it joins the text, so the check must return it still
    // encoded.
    const std::string password = kelo::testing::urlEncode("p@ss +word%中");
    const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
        {{"m", "13800000001"}, {"p", password}, {"source", "pc"}},
        {{"ticket", "TK a/b+c"}, {"source", "pc"}},
        {{"sessionId", "S1"}, {"smsCode", "123456"}, {"source", "pc"}},
        {{"mobile", "13800000000"}},
        {{"timestrap", "1797173076123"}},
        {{"tk", "QR1"}, {"width", "200"}},
        // upper case sorts first; a value holding "=" and "&" is URL-encoded by its caller first
        {{"Zeta", "1"}, {"alpha", "2"}, {"a", kelo::testing::urlEncode("x=y&z")}},
    };
    // Each case joins its pairs in the given order as k=v separated by &, signs the text with the
    // client's signFormBody, and checks it with the service's checkSignedForm.
    for (const auto &params : cases) {
        std::string text;
        for (const auto &[k, v] : params)
            text += (text.empty() ? "" : "&") + k + "=" + v;
        const std::string body = kelo::signFormBody(text, kSigningKey);
        const sign::Checked checked = sign::checkSignedForm(body, kSigningKey);
        ASSERT_TRUE(checked.ok) << text << " -> " << body << ": " << checked.reason;
        for (const auto &[k, v] : params) {
            EXPECT_EQ(checked.params.get(k), v) << text;
        }
        // The last 32 characters of the body are the signature, and they equal computeSignature
        // over the unsigned text.
        EXPECT_EQ(body.substr(body.size() - 32), kelo::computeSignature(text, kSigningKey));
        // A body signed with a different key must fail the check.
        EXPECT_FALSE(sign::checkSignedForm(kelo::signFormBody(text, "another-key-of-19ch"), kSigningKey).ok);
    }
}

TEST(CrossCheck, ClientTrackingUrlsAndOpenerPassTheServiceCheck)
{
    const auto url = kelo::signedTrackingUrl("http://h/track/trackLogin/add", kelo::signInTrackingParams("10001"), kSigningKey);
    ASSERT_TRUE(url);
    // The query after '?' in the tracking address must pass checkSignedQuery.
    const sign::Checked tracking = sign::checkSignedQuery(url->substr(url->find('?') + 1), kSigningKey);
    ASSERT_TRUE(tracking.ok) << *url << ": " << tracking.reason;
    EXPECT_EQ(tracking.params.get("userId"), "10001");

    kelo::UserModel user;
    user.userId = "10001";
    user.ticket = "TKabc";
    user.ssoDomain = "http://h/sso/";
    // One address has spaces and non-ASCII text in its query; the other ends with an empty value.
    for (const std::string address : {"http://h/tk/practice/1?subId=2&subName=第一章 总论&type=1", "https://h/web/class/into/1?id="}) {
        const std::string opener = kelo::openerAddress(address, user, kSigningKey);
        ASSERT_TRUE(opener.starts_with("http://h/sso/uc/pc-op-web?")) << opener;
        // The opener's query is a signed form whose rl, tc and ud fields must return the address,
        // the ticket and the userId unchanged.
        const sign::Checked checked = sign::checkSignedForm(opener.substr(opener.find('?') + 1), kSigningKey);
        ASSERT_TRUE(checked.ok) << opener << ": " << checked.reason;
        EXPECT_EQ(checked.params.get("rl"), address);
        EXPECT_EQ(checked.params.get("tc"), "TKabc");
        EXPECT_EQ(checked.params.get("ud"), "10001");
    }
}
