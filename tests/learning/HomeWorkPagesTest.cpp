// The three exercise pages of a handed-in homework.
#include "learning/model/HomeWorkPages.h"
#include "tests/learning/HomeWorkFixture.h"

#include <gtest/gtest.h>

using namespace kelo::learning;

namespace {

// Every expected address is this base followed by the page path and query, so each comparison
// checks only what homeWorkPageUrl adds to the base.
const std::string kTk = "https://tk.example.cn/";

HomeWorkParam homework(int aiStatus)
{
    return kelo::testing::handedInHomework(aiStatus);
}

} // namespace

TEST(HomeWorkPages, AiAndPlainFormsOfEachPage)
{
    // With aiStatus 1 the analysis page uses the AI form. It gets type=18 and the appType,
    // aiStatus, pointOfAl, isAttend, classStudentId, attendClassId and courseId parameters. Its
    // examid comes from examPoints, percent-encoded so "12,13" becomes 12%2C13, instead of from
    // testPaperId.
    const HomeWorkParam ai = homework(1);
    EXPECT_EQ(homeWorkPageUrl(HomeWorkPage::Analysis, ai, kTk),
              kTk + "report/3?userPaperId=dp5&examid=12%2C13&subId=31&subName=%E7%AC%AC%E4%B8%80%E7%AB%A0&type=18"
                    "&foreignId=101&cs=cs101&appType=997&aiStatus=1&pointOfAl=12%2C13&isAttend=1"
                    "&classStudentId=5101&attendClassId=88&courseId=7001"
                    "&foreignName=%E6%80%BB%E8%AE%BA+%26+%E4%B9%A0%E9%A2%98");
    // The wrong-question and favorites pages send subId=0 instead of the chapter id 31. Only the
    // wrong-question page appends modelType=3 and the course name. The favorites address stops at
    // courseId.
    EXPECT_EQ(homeWorkPageUrl(HomeWorkPage::WrongQuestions, ai, kTk),
              kTk + "wrong/3?subId=0&subName=%E7%AC%AC%E4%B8%80%E7%AB%A0&type=18&foreignId=101&cs=cs101"
                    "&appType=997&aiStatus=1&pointOfAl=12%2C13&isAttend=1&classStudentId=5101&attendClassId=88"
                    "&courseId=7001&foreignName=%E6%80%BB%E8%AE%BA+%26+%E4%B9%A0%E9%A2%98&modelType=3");
    EXPECT_EQ(homeWorkPageUrl(HomeWorkPage::Favorites, ai, kTk),
              kTk + "collector/3?subId=0&subName=%E7%AC%AC%E4%B8%80%E7%AB%A0&type=18&foreignId=101&cs=cs101"
                    "&appType=997&aiStatus=1&pointOfAl=12%2C13&isAttend=1&classStudentId=5101&attendClassId=88"
                    "&courseId=7001");

    // With aiStatus 0 every page uses type=1 and drops all the AI parameters. The analysis examid
    // falls back to testPaperId "tp9".
    const HomeWorkParam plain = homework(0);
    EXPECT_EQ(homeWorkPageUrl(HomeWorkPage::Analysis, plain, kTk),
              kTk + "report/3?userPaperId=dp5&examid=tp9&subId=31&subName=%E7%AC%AC%E4%B8%80%E7%AB%A0&type=1"
                    "&foreignId=101&cs=cs101&foreignName=%E6%80%BB%E8%AE%BA+%26+%E4%B9%A0%E9%A2%98");
    // Both list pages in the plain form end right after cs, so checking the suffix is enough.
    for (HomeWorkPage page : {HomeWorkPage::WrongQuestions, HomeWorkPage::Favorites}) {
        const std::string url = homeWorkPageUrl(page, plain, kTk);
        EXPECT_TRUE(url.ends_with("?subId=0&subName=%E7%AC%AC%E4%B8%80%E7%AB%A0&type=1&foreignId=101&cs=cs101"))
            << url;
    }
}

TEST(HomeWorkPages, NullPlaceholdersAndTheEmptyExamPoints)
{
    HomeWorkParam ai = homework(1);
    // An empty examPoints leaves examid empty but turns pointOfAl into the literal text "null". A
    // zero attendClassId is also written as "null" rather than 0.
    ai.examPoints.clear();
    ai.attendClassId = 0;
    const std::string analysis = homeWorkPageUrl(HomeWorkPage::Analysis, ai, kTk);
    EXPECT_NE(analysis.find("&examid=&subId=31"), std::string::npos) << analysis;
    EXPECT_NE(analysis.find("&pointOfAl=null&"), std::string::npos) << analysis;
    EXPECT_NE(analysis.find("&attendClassId=null&"), std::string::npos) << analysis;
}

TEST(HomeWorkPages, OnlyAiStatusOneIsTheAiForm)
{
    const HomeWorkParam two = homework(2);
    // aiStatus 2 builds exactly the same analysis address as aiStatus 0.
    EXPECT_EQ(homeWorkPageUrl(HomeWorkPage::Analysis, two, kTk),
              homeWorkPageUrl(HomeWorkPage::Analysis, homework(0), kTk));
    EXPECT_EQ(homeWorkPageLabel(HomeWorkPage::Analysis, two), "AI课程 试卷解析 url:[");
    EXPECT_EQ(homeWorkPageLabel(HomeWorkPage::WrongQuestions, homework(0)), "非AI课程查看错题 url:[");
    EXPECT_EQ(homeWorkPageLabel(HomeWorkPage::Favorites, homework(1)), "AI课程 我的收藏 url:[");
}
