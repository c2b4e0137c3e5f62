#pragma once

#include "platform/ui/SkinWindow.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

// "意见反馈": the user's comment and an optional mobile number, sent to the service. It closes itself when
// the service has taken the comment; otherwise it says why and stays open for another try.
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

    QPlainTextEdit *m_comment = nullptr;
    QLineEdit *m_mobile = nullptr;
    QLabel *m_tip = nullptr;
};
