/*
 * Reads one element of the class-list reply into a ClassModel and forms its menu name;
 * classFenqiIndex and payUrl are not read here and keep their defaults.
 */
#include "learning/model/ClassModel.h"

#include "platform/base/Json.h"

namespace kelo::learning {

ClassModel ClassModel::fromJson(const Json::Value &element)
{
    ClassModel model;
    model.classId = json::intOf(element, "classId");
    model.classTypeId = json::intOf(element, "classTypeId");
    model.classStudentId = json::intOf(element, "classStudentId");
    model.classNo = json::textOf(element, "classNo");
    model.classTypeName = json::textOf(element, "classTypeName");
    model.cs = json::textOf(element, "cs");
    model.classSku = json::intOf(element, "classSku");
    return model;
}

QString ClassModel::displayName() const
{
    // The space is present even when either part is empty.
    return QString::fromStdString(classTypeName) + QLatin1Char(' ') + QString::fromStdString(classNo);
}

} // namespace kelo::learning
