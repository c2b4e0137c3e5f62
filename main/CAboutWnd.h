#pragma once

#include "platform/ui/SkinWindow.h"

// "关于青禾直播课堂": the client's version and links to the web site and the user agreement.
class CAboutWnd : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    explicit CAboutWnd(QWidget *owner = nullptr);

    // The user agreement below the user's web domain.
    static QString userProtocolAddress(const std::string &webDomainPath);

protected:
    QString layoutName() const override { return QStringLiteral("AboutUS_Wnd"); }
    void initWindow() override;
};
