#pragma once

#include "learning/model/AuditModel.h"
#include "platform/ui/SkinWindow.h"

namespace kelo {

// "旁听班级": the other classes of the same course the student may sit in on. Modal over the class window;
// exec() gives 1 when a class was chosen (chosenClass()), 0 otherwise.
class CAuditClassWnd : public ui::SkinWindow
{
    Q_OBJECT
public:
    explicit CAuditClassWnd(int classId, QWidget *owner = nullptr);

    int chosenClass() const { return m_chosen; }

protected:
    QString layoutName() const override { return QStringLiteral("Class_Audit_Wnd"); }
    void initWindow() override;

private:
    void showClasses(const std::string &body);

    int m_classId = 0;
    int m_chosen = 0;
};

} // namespace kelo
