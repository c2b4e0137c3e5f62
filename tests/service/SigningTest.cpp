#include "service/Signing.h"

#include <gtest/gtest.h>

using namespace kelo;

namespace {

constexpr std::string_view kKey = "0123456789abcdefghi";

struct SignCase
{
    const char *name;
    std::string params;
    std::string body; // digests: MD5 of the sorted text followed by the key, computed outside the project
};

class SignFormBody : public ::testing::TestWithParam<SignCase>
{
};

} // namespace

TEST_P(SignFormBody, SortsHashesRawAndSendsEncoded)
{
    const SignCase &c = GetParam();
    EXPECT_EQ(signFormBody(c.params, kKey), c.body);
    EXPECT_EQ(computeSignature(c.params, kKey), c.body.substr(c.body.size() - 32));
}

INSTANTIATE_TEST_SUITE_P(
    Examples, SignFormBody,
    ::testing::Values(
        // the hash covers "source=pc&ticket=ST-1 a/b"; the body carries the value encoded (space as "+")
        SignCase {"TicketAndSource", "ticket=ST-1 a/b&source=pc",
                  "source=pc&ticket=ST-1+a%2Fb&signature=6aa35a1dbf64f55b7f524f3947d936a0"},
        // one parameter: hashed and sent unchanged
        SignCase {"SingleParameter", "mobile=13800138000",
                  "mobile=13800138000&signature=4efe4172d7f48d8044bb92f4d3c72d9e"},
        // a password "a+b" encoded by the caller: %2B in the hash, %252B in the body
        SignCase {"PlusInPassword", "userName=stu&p=a%2Bb",
                  "p=a%252Bb&userName=stu&signature=4c82c43361eef08e01e5a3272670adc0"},
        // upper case sorts before lower case
        SignCase {"ByteOrder", "b=1&B=2&a=3", "B=2&a=3&b=1&signature=5eaf83a93ecccaa6f4195268d4c7f70e"},
        // an empty last part is dropped
        SignCase {"TrailingAmpersand", "a=1&", "a=1&signature=703b0a271c7b5f0478ab88e7c79d2b7a"},
        // a part without "=" is sent encoded as a whole
        SignCase {"PartWithoutKey", "x&a=1", "a=1&x&signature=0f3108a426bf644ed687b75046ef81fa"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Signing, EmptyParametersGiveNothing)
{
    EXPECT_EQ(signFormBody("", kKey), "");
    EXPECT_EQ(computeSignature("", kKey), "");
    EXPECT_FALSE(signedTrackingUrl("http://t.example/trackLogin/add", "", kKey));
}

TEST(Signing, TrackingUrlKeepsTheCallersOrderAndSignsTheSortedOne)
{
    const auto url = signedTrackingUrl("http://t.example/trackLogin/add", signInTrackingParams("42"), kKey);
    ASSERT_TRUE(url);
    EXPECT_EQ(*url,
              "http://t.example/trackLogin/add?userId=42&source=PC&appType=0&platform=3"
              "&signature=fc3e0e819934466f807293ff35c47dda");
}

TEST(Signing, TrackingUrlWithASingleParameterIsNotSent)
{
    EXPECT_FALSE(signedTrackingUrl("http://t.example/trackLogin/add", "userId=42", kKey));
    // while a form body signs a single parameter
    EXPECT_FALSE(signFormBody("userId=42", kKey).empty());
}

TEST(Signing, DownloadEventParameters)
{
    EXPECT_EQ(downloadTrackingParams("42", "7", "99"),
              "userId=42&studentId=42&classId=7&courseId=99&source=PC&appType=0&platform=3");
    EXPECT_EQ(downloadTrackingPath(DownloadKind::Courseware), "/trackClassCoursePptDownload/add");
    EXPECT_EQ(downloadTrackingPath(DownloadKind::Video), "/trackClassCourseVideoDownload/add");
}

TEST(Signing, ShortFormEncodesItsValues)
{
    EXPECT_EQ(shortDownloadTrackingUrl("http://t.example", DownloadKind::Courseware, "42", "7", "Lesson1.pdf",
                                       "99"),
              "http://t.example/trackClassCoursePptDownload/add?userId=42&classId=7&pptName=Lesson1.pdf"
              "&courseId=99&source=PC");
    EXPECT_EQ(
        shortDownloadTrackingUrl("http://t.example", DownloadKind::Video, "42", "7", "第1讲 a&b=c", "99"),
        "http://t.example/trackClassCourseVideoDownload/add?userId=42&classId=7"
        "&videoName=%E7%AC%AC1%E8%AE%B2+a%26b%3Dc&courseId=99&source=PC");
}
