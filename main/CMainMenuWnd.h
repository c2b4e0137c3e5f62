#pragma once

#include "platform/ui/SkinWindow.h"

// The main window's drop-down menu ("Main_Chart_Menu"): "切换用户", "系统设置", "帮助中心", "意见反馈",
// "关于", "退出". A click reports the item's name and closes the menu; a click elsewhere closes it.
class CMainMenuWnd : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    explicit CMainMenuWnd(QWidget *owner = nullptr);

    // Shows the menu with its top-left corner at a screen point.
    void popupAt(const QPoint &globalPos);

signals:
    void itemClicked(const QString &name);

protected:
    QString layoutName() const override { return QStringLiteral("Main_Chart_Menu"); }
    void initWindow() override;
};
