/*
 * Pins how kelo::json reads loosely typed documents: integers come from numbers, digit text and
 * booleans, lookups on the wrong kind of value give empty results, refused input gives an empty
 * result, and each parse starts with nothing left by an earlier one, on any thread.
 */
#include "platform/base/Json.h"

#include <gtest/gtest.h>

#include <thread>

using namespace kelo::json;

TEST(Json, LenientIntegers)
{
    // Text is read from its leading spaces, sign and digits, fractions are cut toward zero (-3.7
    // gives -3), and anything past the int64 range clamps to its maximum.
    const struct
    {
        const char *doc;
        std::int64_t expected;
    } cases[] = {
        {R"({"v":200})", 200},
        {R"({"v":"200"})", 200},
        {R"({"v":"  -12abc"})", -12},
        {R"({"v":"+7"})", 7},
        {R"({"v":"abc"})", 0},
        {R"({"v":""})", 0},
        {R"({"v":12.9})", 12},
        {R"({"v":-3.7})", -3},
        {R"({"v":true})", 1},
        {R"({"v":false})", 0},
        {R"({"v":null})", 0},
        {R"({})", 0},
        {R"({"v":[1]})", 0},
        {R"({"v":{"a":1}})", 0},
        {R"({"v":5000000000})", 5000000000LL},
        {R"({"v":"5000000000"})", 5000000000LL},
        {R"({"v":"99999999999999999999999"})", 9223372036854775807LL},
    };
    for (const auto &c : cases) {
        const auto root = parseObject(c.doc);
        ASSERT_TRUE(root) << c.doc;
        EXPECT_EQ(int64Of(*root, "v"), c.expected) << c.doc;
    }
}

TEST(Json, MembersOfNonObjectsAreEmpty)
{
    const auto array = parse("[1,2]");
    ASSERT_TRUE(array);
    EXPECT_TRUE(member(*array, "x").isNull());
    EXPECT_EQ(textOf(*array, "x"), "");
    // Lookups on an array or on a string value give null, empty text or 0 instead of failing.
    EXPECT_EQ(intOf(Json::Value("text"), "x"), 0);
    EXPECT_FALSE(parseObject("[]"));
    EXPECT_FALSE(parseObject("abc"));
    EXPECT_FALSE(parse(""));
    EXPECT_TRUE(parseObject("{}"));
}

TEST(Json, TextsAndObjects)
{
    const auto root = parseObject(R"({"s":"青禾","n":12,"b":true,"o":{"k":1},"a":[1],"z":null})");
    ASSERT_TRUE(root);
    EXPECT_EQ(textOf(*root, "s"), "青禾");
    // textOf turns numbers and booleans into their text but gives empty text for null and for
    // objects.
    EXPECT_EQ(textOf(*root, "n"), "12");
    EXPECT_EQ(textOf(*root, "b"), "true");
    EXPECT_EQ(textOf(*root, "z"), "");
    EXPECT_EQ(textOf(*root, "o"), "");
    EXPECT_TRUE(objectOf(*root, "o").isObject());
    EXPECT_TRUE(objectOf(*root, "a").isNull());
    EXPECT_TRUE(arrayOf(*root, "a").isArray());
    EXPECT_TRUE(boolOf(*root, "b"));
    // write gives compact output and keeps non-ASCII characters as they are.
    EXPECT_EQ(write(*parse(R"({"a":"青"})")), R"({"a":"青"})");
}

TEST(Json, DeepNestingDoesNotThrow)
{
    const std::string deep(100000, '[');
    // 100000 opening brackets have to give an empty result; the test's name requires that nothing
    // is thrown.
    EXPECT_FALSE(parse(deep));
}

// The reader of a thread is kept between calls: a refused document, even one given up half-way, leaves
// nothing behind for the next, and threads reading at once each get their own document.
TEST(Json, EachReadStartsAfresh)
{
    const auto readOnThread = [](int id) {
        const std::string text = R"({"id":)" + std::to_string(id) + R"(,"tail":[1,2]})";
        // Both a too-deep document and one cut off mid-array are refused before the good one is
        // read.
        for (const std::string &bad : {std::string(100000, '['), std::string(R"({"id":7,"tail":[)")})
            EXPECT_FALSE(parse(bad));
        const auto root = parseObject(text);
        // The reread document has to write back byte for byte and keep this thread's id; any
        // failure shows as -1.
        return root && write(*root) == text ? int(toInt64((*root)["id"])) : -1;
    };
    int other = 0;
    std::thread worker([&] { other = readOnThread(2); });
    const int mine = readOnThread(1);
    worker.join();
    EXPECT_EQ(mine, 1);
    EXPECT_EQ(other, 2);
}
