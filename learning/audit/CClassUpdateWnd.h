#pragma once

#include "learning/model/AuditModel.h"
#include "platform/ui/SkinWindow.h"

#include <vector>

namespace kelo {

// "班型升级": the class types the current class can be upgraded to, with their prices; "去升级" opens the pay
// page of the chosen one. Modal over the class window.
class CClassUpdateWnd : public ui::SkinWindow
{
    Q_OBJECT
public:
    explicit CClassUpdateWnd(int classId, QWidget *owner = nullptr);

protected:
    QString layoutName() const override { return QStringLiteral("Class_Update_Wnd"); }
    void initWindow() override;

private:
    void showUpgrades(const std::string &body);
    void choose(int index);

    int m_classId = 0;
    std::vector<ClassUpgradeModel> m_upgrades;
    int m_choice = -1;
};

} // namespace kelo
