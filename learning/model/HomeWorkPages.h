#pragma once

#include "learning/model/HomeWorkParam.h"

#include <string>

namespace kelo::learning {

// The three exercise-site pages of a handed-in homework, each in its AI form (aiStatus 1) or its plain form.
enum class HomeWorkPage { Analysis, WrongQuestions, Favorites };

// tkDomainPath + "report/" | "wrong/" | "collector/" + skuId + "?" + the page's query. Every value taken from
// the record is percent-encoded (the shared URL encoder), so a name with "&", "#" or spaces stays one value and
// the address stays an http(s) address for the page opener, which encodes it once more.
std::string homeWorkPageUrl(HomeWorkPage page, const HomeWorkParam &param, const std::string &tkDomainPath);

// The log label of a page: "非AI课程" when aiStatus is 0, otherwise "AI课程", then the page's own words.
std::string homeWorkPageLabel(HomeWorkPage page, const HomeWorkParam &param);

} // namespace kelo::learning
