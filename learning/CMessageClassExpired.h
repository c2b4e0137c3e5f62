#pragma once

#include "platform/ui/SkinWindow.h"

// The class-expired notice ("Msg_Class_Fenqi"): the class is paid by instalment and the rest is due; "去补款"
// opens the pay page and closes the notice, whether or not the page could be opened.
class CMessageClassExpired : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    explicit CMessageClassExpired(QWidget *owner = nullptr);
    ~CMessageClassExpired() override;

    // Runs the notice modally in the middle of the screen; returns 1 when it closed through its buttons.
    static int Show(const QString &message, const QString &payUrl);
    // The notice being shown, or nullptr.
    static CMessageClassExpired *current();

    // Everything Show does before the modal run.
    void setContent(const QString &message, const QString &payUrl);

protected:
    QString layoutName() const override { return QStringLiteral("Msg_Class_Fenqi"); }
    void initWindow() override;

private:
    QString m_payUrl;
};
