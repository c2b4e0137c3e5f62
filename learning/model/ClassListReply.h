#pragma once

#include "learning/model/ClassModel.h"

#include <QString>

#include <string_view>
#include <vector>

namespace kelo::learning {

// The four panels of the class view; exactly one is visible after a reply that changes the view.
enum class ClassPanel {
    Content, // "hor_class_content": a class is current, its course list below
    VipInfo, // "ver_class_vipinfo": no VIP right, a button to the VIP page
    NoClass, // "ver_norclass"
    NoInternet, // "ver_no_internet": the service answered 204, or no readable answer came
};

// What one class-list reply does to the class view.
struct ClassListOutcome
{
    // False: the view stays as it was (empty body, a code other than 200 and 204, a result that is no object).
    bool changesView = false;
    ClassPanel panel = ClassPanel::NoClass;
    bool moreButton = false; // "btn_more_class": more than one class to choose from
    bool tip = false; // the tip overlay, when the installation still shows it
    QString vipSkuCode; // the sku of the VIP page ("1" when the reply has none); only with VipInfo
    bool replacesClasses = false; // `classes` replaces the class list (also when it is empty)
    std::vector<ClassModel> classes;
    bool makesFirstCurrent = false; // the first class becomes the current one and its courses load
};

// Reads {"success", "message", "result": {"vipInfo", "skuCode", "classList"}}. `showTip` is the installation's
// "ShowTip" setting. An empty body (a failed request) or one that is not a JSON object shows "ver_no_internet";
// other codes than 200 and 204 change nothing.
ClassListOutcome readClassListReply(std::string_view body, bool showTip);

} // namespace kelo::learning
