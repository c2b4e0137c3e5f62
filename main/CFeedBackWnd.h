#pragma once

#include "platform/ui/SkinWindow.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "意见反馈": the user's comment and an optional mobile number, sent to the service. An empty comment or a
// malformed number is refused with a message. When the service has taken the comment it says "提交成功" and
// closes; otherwise it says why and stays open for another try.
class CFeedBackWnd : public kelo::ui::SkinWindow
{
    Q_OBJECT
public:
    explicit CFeedBackWnd(QWidget *owner = nullptr);

protected:
    QString layoutName() const override { return QStringLiteral("FeedBack_Wnd"); }
    void initWindow() override;

private:
    void limitComment();
    void CommitFeedBack();
    void onReply(bool succeeded, const std::string &body);
    void setSending(bool sending);

    QPlainTextEdit *m_comment = nullptr;
    QLineEdit *m_mobile = nullptr;
    QLabel *m_tip = nullptr;
    QPushButton *m_submit = nullptr;
};
