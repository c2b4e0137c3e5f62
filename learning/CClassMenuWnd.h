#pragma once

#include "learning/model/ClassModel.h"
#include "platform/ui/SkinWindow.h"

#include <vector>

class QScrollArea;

// The drop-down of the student's classes ("Class_ClassUI_Class_List"): one item "class_name_menu" per class
// in list order, text and tooltip the display name; taller than 402 pixels it is cut there and scrolls.
// A click reports the class and closes the menu; a click elsewhere closes it.
class CClassMenuWnd : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    explicit CClassMenuWnd(QWidget *owner = nullptr);

    // Fills the menu and shows it with its top-left corner at a screen point.
    void popupAt(const std::vector<kelo::learning::ClassModel> &classes, const QPoint &globalPos);
    // Fills the menu (once) and gives it its size, without showing it.
    void setClasses(const std::vector<kelo::learning::ClassModel> &classes);

signals:
    // The item's user data (classStudentId in decimal) and tag (the class's sku).
    void classChosen(const QString &classStudentId, int sku);

protected:
    QString layoutName() const override { return QStringLiteral("Class_ClassUI_Class_List"); }
    void initWindow() override;

private:
    QScrollArea *m_scroll = nullptr;
    QWidget *m_items = nullptr;
};
