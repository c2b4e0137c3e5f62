#pragma once

#include <QString>

#include <optional>
#include <string_view>
#include <vector>

// The replies of the audit-class and class-upgrade windows, read by the lenient rule. No widgets.
namespace kelo {

struct AuditClassModel
{
    int classId = 0;
    QString title;
    QString classNo;
    QString classBeginTime;
    QString teacherName;
    int chapterOrder = 0;
    int classOrder = 0;
    bool beginClass = false;
};

struct ClassUpgradeModel
{
    QString classTitle;
    double classPrice = 0;
    QString classPayUrl;
};

// Nothing unless the reply is code 200 with an object holding a non-empty "auditClasses" array.
std::optional<std::vector<AuditClassModel>> readAuditClasses(std::string_view body);
// Nothing unless the reply is code 200 with an object holding a non-empty "classUpgradeList" array.
std::optional<std::vector<ClassUpgradeModel>> readClassUpgrades(std::string_view body);

// "第3章5节".
QString auditProgressText(const AuditClassModel &audit);
// The begin time, or "已结课" for a class that has not begun.
QString auditTimeText(const AuditClassModel &audit);
// A price as a stream writes a double (six significant digits, no trailing zeros) and " 元": "99.5 元".
QString priceText(double price);

} // namespace kelo
