/*
 * Decides how one class-list reply changes the class view. readClassListReply reads the envelope:
 * an unanswered request or code 204 shows NoInternet, any other code but 200 or a result that is
 * not an object gives a default outcome that changes nothing, a false "vipInfo" leads to noVip,
 * and everything else goes to withClasses. Each branch that changes the view starts from
 * panelOnly, which sets changesView.
 */
#include "learning/model/ClassListReply.h"

#include "platform/base/Json.h"
#include "service/ServiceReply.h"

namespace kelo::learning {

namespace {

ClassListOutcome panelOnly(ClassPanel panel)
{
    ClassListOutcome outcome;
    outcome.changesView = true;
    outcome.panel = panel;
    return outcome;
}

ClassListOutcome noVip(const Json::Value &result)
{
    ClassListOutcome outcome = panelOnly(ClassPanel::VipInfo);
    outcome.vipSkuCode = QString::fromStdString(json::textOf(result, "skuCode"));
    // A missing or empty "skuCode" falls back to "1".
    if (outcome.vipSkuCode.isEmpty())
        outcome.vipSkuCode = QStringLiteral("1");
    return outcome;
}

ClassListOutcome withClasses(const Json::Value &result, bool showTip)
{
    // The NoClass panel stays in place unless a real class is found below.
    ClassListOutcome outcome = panelOnly(ClassPanel::NoClass);
    outcome.replacesClasses = true;
    for (const Json::Value &element : json::arrayOf(result, "classList"))
        outcome.classes.push_back(ClassModel::fromJson(element));
    // A single class with an empty classNo counts as no class; replacesClasses is already set, so
    // the old list is still cleared.
    const bool onlyPlaceholder = outcome.classes.size() == 1 && outcome.classes.front().classNo.empty();
    if (outcome.classes.empty() || onlyPlaceholder)
        return outcome; // no real class: nothing to choose, no courses to load
    outcome.panel = ClassPanel::Content;
    outcome.makesFirstCurrent = true;
    outcome.moreButton = outcome.classes.size() > 1;
    // The tip needs both more than one class and the installation's setting.
    outcome.tip = outcome.moreButton && showTip;
    return outcome;
}

} // namespace

ClassListOutcome readClassListReply(std::string_view body, bool showTip)
{
    const ClientApiReply reply = readClientApiReply(body);
    if (!reply.answered || reply.code == 204)
        return panelOnly(ClassPanel::NoInternet);
    if (reply.code != 200 || !reply.result.isObject())
        return {};
    if (!json::boolOf(reply.result, "vipInfo"))
        return noVip(reply.result);
    return withClasses(reply.result, showTip);
}

} // namespace kelo::learning
