#pragma once

#include <QString>

#include <string>

namespace kelo::feedback {

constexpr int kMaxCommentLength = 200; // UTF-16 units

// "^1(3|5|7|8)" followed by nine digits; an empty number is accepted (it is optional).
bool isAcceptedMobile(const QString &mobile);
// "还可以输入" + what is left + "字"
QString remainingText(int commentLength);
// Why the form cannot be sent — "请输入您的意见" for a comment of nothing but blanks, "手机号码格式错误!" for a
// number that isAcceptedMobile() refuses — or empty when it can.
QString formProblem(const QString &comment, const QString &mobile);
// The client-API path and query of the feedback call; the comment is percent-encoded whole.
std::string requestPath(const std::string &userId, const QString &comment, const QString &mobile);

// What the window does with the reply: show the message, then close (the service took the comment) or stay
// open for another try.
struct Outcome
{
    bool close = false;
    QString message;
};
Outcome readReply(bool succeeded, const std::string &body);

} // namespace kelo::feedback
