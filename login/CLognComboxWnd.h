#pragma once

#include "login/SavedAccounts.h"
#include "platform/ui/SkinWindow.h"

#include <QList>

class QRect;

// The saved-account drop-down under "btn_users" (layout "Login_Users_Wnd", rows "Login_Users_Item"): one row
// per account with its name "user_name" and a delete button "user_del".
class CLognComboxWnd : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 30;
    static constexpr QRgb nameHot = 0xFFFEFEFE;

    CLognComboxWnd(QList<kelo::SavedAccount> accounts, QWidget *owner);

    // 30 pixels per account (150 when none) plus 6.
    static int heightFor(int accounts);
    // Below `anchor` with its width; above it when it would leave the work area at the bottom.
    static QRect placement(const QRect &anchorOnScreen, int accounts, const QRect &workArea);
    void placeUnder(QWidget *anchor);

signals:
    void accountChosen(const kelo::SavedAccount &account); // "itemclick"
    void accountDeleted(const QString &userName); // "user_del"

protected:
    QString layoutName() const override { return QStringLiteral("Login_Users_Wnd"); }
    void initWindow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addRow(int index);

    QList<kelo::SavedAccount> m_accounts;
};
