#pragma once

#include <json/value.h>

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <string>

namespace kelo::learning {

// One class of the student as the class-list reply describes it. The instalment state and the pay page are
// not in that reply: the course list copies them from its own reply into the current class.
struct ClassModel
{
    std::int32_t classId = 0;
    std::int32_t classTypeId = 0;
    std::int32_t classStudentId = 0; // the student's enrolment; identifies the class in the menu
    std::string classNo;
    std::string classTypeName;
    std::string cs; // opaque token handed to the web pages
    std::int32_t classSku = 0;
    std::int32_t classFenqiIndex = 0;
    std::string payUrl;

    // One element of "classList"; numbers by the lenient rule, a null or missing classStudentId is 0.
    static ClassModel fromJson(const Json::Value &element);

    // classTypeName + " " + classNo.
    QString displayName() const;

    bool operator==(const ClassModel &) const = default;
};

} // namespace kelo::learning

Q_DECLARE_METATYPE(kelo::learning::ClassModel)
