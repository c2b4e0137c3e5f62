/*
 * Builds the exercise-site address and the log label for each of the three pages of a handed-in
 * homework. homeWorkPageUrl joins the page path, the paper part, the shared subject/type/class
 * part, the AI part when aiStatus is 1, and a page-specific tail; each helper here builds one of
 * those pieces.
 */
#include "learning/model/HomeWorkPages.h"

#include "service/Encoding.h"

namespace kelo::learning {

namespace {

std::string number(std::int32_t value)
{
    return std::to_string(value);
}

std::string pointOfAl(const HomeWorkParam &param)
{
    // The "null" fallback is sent as is; only real exam points are encoded.
    return param.examPoints.empty() ? std::string("null") : urlEncode(param.examPoints);
}

std::string attendClass(const HomeWorkParam &param)
{
    return param.attendClassId == 0 ? std::string("null") : number(param.attendClassId);
}

std::string pagePath(HomeWorkPage page)
{
    // Favorites, and any value outside the enum, end at "collector/".
    switch (page) {
    case HomeWorkPage::Analysis:
        return "report/";
    case HomeWorkPage::WrongQuestions:
        return "wrong/";
    case HomeWorkPage::Favorites:
        break;
    }
    return "collector/";
}

// Where the paper is: the analysis names the handed-in paper, the other pages the whole subject.
std::string paperPart(HomeWorkPage page, const HomeWorkParam &param, bool ai)
{
    // Only the analysis names a paper: the AI form sends the exam points as examid, the plain form
    // the test paper id.
    if (page != HomeWorkPage::Analysis)
        return "subId=0";
    return "userPaperId=" + urlEncode(param.doTestPaperId)
        + "&examid=" + urlEncode(ai ? param.examPoints : param.testPaperId)
        + "&subId=" + number(param.chapterId);
}

std::string aiPart(const HomeWorkParam &param)
{
    return "&appType=997&aiStatus=1&pointOfAl=" + pointOfAl(param) + "&isAttend=" + number(param.isTikuAttend)
        + "&classStudentId=" + number(param.classStudentId) + "&attendClassId=" + attendClass(param)
        + "&courseId=" + number(param.courseId);
}

std::string tail(HomeWorkPage page, const HomeWorkParam &param, bool ai)
{
    // The analysis always ends with foreignName. Wrong questions end with foreignName plus
    // modelType=3 only in the AI form. Every other case adds nothing.
    const std::string foreignName = "&foreignName=" + urlEncode(param.courseName);
    if (page == HomeWorkPage::Analysis)
        return foreignName;
    if (page == HomeWorkPage::WrongQuestions && ai)
        return foreignName + "&modelType=3";
    return {};
}

} // namespace

std::string homeWorkPageUrl(HomeWorkPage page, const HomeWorkParam &param, const std::string &tkDomainPath)
{
    // Only aiStatus exactly 1 builds the AI form with type 18; any other value builds the plain
    // form with type 1.
    const bool ai = param.aiStatus == 1;
    std::string url = tkDomainPath + pagePath(page) + number(param.skuId) + "?" + paperPart(page, param, ai)
        + "&subName=" + urlEncode(param.chapterName) + "&type=" + (ai ? "18" : "1")
        + "&foreignId=" + number(param.classId) + "&cs=" + urlEncode(param.cs);
    if (ai)
        url += aiPart(param);
    return url + tail(page, param, ai);
}

std::string homeWorkPageLabel(HomeWorkPage page, const HomeWorkParam &param)
{
    const std::string label = param.aiStatus == 0 ? "非AI课程" : "AI课程";
    switch (page) {
    case HomeWorkPage::Analysis:
        return label + " 试卷解析 url:[";
    case HomeWorkPage::WrongQuestions:
        return label + "查看错题 url:[";
    case HomeWorkPage::Favorites:
        break;
    }
    return label + " 我的收藏 url:[";
}

} // namespace kelo::learning
