/*
 * Reads audit classes and class upgrade offers from client API reply bodies and formats an audit's
 * progress, time and price texts. Both readers go through resultArray, so an empty array returns
 * nothing rather than an empty list.
 */
#include "learning/model/AuditModel.h"

#include "platform/base/Json.h"
#include "service/ServiceReply.h"

#include <QCoreApplication>

#include <sstream>

namespace kelo {

namespace {

QString text(const Json::Value &object, const char *key)
{
    return QString::fromStdString(json::textOf(object, key));
}

// The non-empty array of a successful reply's result.
const Json::Value *resultArray(const ClientApiReply &reply, const char *key)
{
    // A failed reply or a result that is no object gives null, as does a missing, non-array or
    // empty member.
    if (!reply.ok() || !reply.result.isObject())
        return nullptr;
    const Json::Value &list = json::member(reply.result, key);
    return list.isArray() && !list.empty() ? &list : nullptr;
}

} // namespace

std::optional<std::vector<AuditClassModel>> readAuditClasses(std::string_view body)
{
    const ClientApiReply reply = readClientApiReply(body);
    const Json::Value *list = resultArray(reply, "auditClasses");
    if (!list)
        return std::nullopt;
    std::vector<AuditClassModel> out;
    for (const Json::Value &a : *list) {
        AuditClassModel m;
        m.classId = json::intOf(a, "classId");
        m.title = text(a, "title");
        m.classNo = text(a, "classNo");
        m.classBeginTime = text(a, "classBeginTime");
        m.teacherName = text(a, "teacherName");
        m.chapterOrder = json::intOf(a, "chapterOrder");
        m.classOrder = json::intOf(a, "classOrder");
        m.beginClass = json::boolOf(a, "beginClass");
        out.push_back(std::move(m));
    }
    return out;
}

std::optional<std::vector<ClassUpgradeModel>> readClassUpgrades(std::string_view body)
{
    const ClientApiReply reply = readClientApiReply(body);
    const Json::Value *list = resultArray(reply, "classUpgradeList");
    if (!list)
        return std::nullopt;
    std::vector<ClassUpgradeModel> out;
    for (const Json::Value &u : *list) {
        const Json::Value &price = json::member(u, "classPrice");
        out.push_back({text(u, "classTitle"), price.isNumeric() ? price.asDouble() : text(u, "classPrice").toDouble(),
                       text(u, "classPayUrl")});
    }
    return out;
}

QString auditProgressText(const AuditClassModel &audit)
{
    // Example: chapterOrder 3 and classOrder 2 fill %1 with 3 and %2 with 2.
    return QCoreApplication::translate("kelo::AuditModel", "第%1章%2节").arg(audit.chapterOrder).arg(audit.classOrder);
}

QString auditTimeText(const AuditClassModel &audit)
{
    // The begin time shows only while beginClass is true.
    return audit.beginClass ? audit.classBeginTime : QCoreApplication::translate("kelo::AuditModel", "已结课");
}

QString priceText(double price)
{
    // Default stream formatting drops trailing zeros and keeps six significant digits: 199.5 gives
    // "199.5", 200.0 gives "200".
    std::ostringstream stream;
    stream << price;
    return QCoreApplication::translate("kelo::AuditModel", "%1 元").arg(QString::fromStdString(stream.str()));
}

} // namespace kelo
