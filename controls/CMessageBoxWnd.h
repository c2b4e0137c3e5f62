#pragma once

#include "platform/ui/SkinWindow.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTextEdit;

// The client's modal message box: icon, message, a confirm button with the caller's caption, a cancel button
// and, on request, the option "同时删除文件". Results: 0 cancelled (cancel, the close cross or Esc), 1 confirmed
// (the confirm button or Enter), 2 confirmed with the option checked. A box that only informs (error and
// notice icons, see informsOnly()) has the confirm button alone.
class CMessageBoxWnd : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    enum Result { Cancelled = 0, Confirmed = 1, ConfirmedWithDelete = 2 };

    explicit CMessageBoxWnd(QWidget *owner = nullptr);
    ~CMessageBoxWnd() override;

    // Shows a box over the parent and returns the user's choice when it closes (UI thread only). Icon types:
    // 0 error, 1 and 4 information, 2 question, 3 warning, others the layout's icon. The texts are shown as
    // plain text.
    static int ShowMessageBox(bool showDeleteOption, const QString &text, const QString &confirmCaption,
                              QWidget *parentWindow, int iconType);
    // The box being shown, or nullptr.
    static CMessageBoxWnd *current();
    // The icon picture of a type; empty for types without one.
    static QString iconName(int iconType);
    // Whether boxes of an icon type only inform, so that a cancel button would mean nothing: 0 (error) and
    // 4 (notice). 1 (information) may ask, like the offer to pay ("立即支付"); 2 and 3 ask.
    static bool informsOnly(int iconType);

    // Everything ShowMessageBox does before the modal run.
    void setContent(bool showDeleteOption, const QString &text, const QString &confirmCaption, int iconType);

protected:
    QString layoutName() const override { return QStringLiteral("MessageBox_Wnd"); }
    void initWindow() override;

private:
    void setIcon(const QString &name);
    void fitMessage();

    QLabel *m_icon = nullptr;
    QTextEdit *m_content = nullptr;
    QPushButton *m_yes = nullptr;
    QPushButton *m_no = nullptr;
    QCheckBox *m_deleteOption = nullptr;
};
