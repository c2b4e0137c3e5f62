#pragma once

#include <QString>

#include <string>

namespace kelo::feedback {

constexpr int kMaxCommentLength = 200; // UTF-16 units

// "^1(3|5|7|8)" followed by nine digits; an empty number is accepted (it is optional).
bool isAcceptedMobile(const QString &mobile);
// "还可以输入" + what is left + "字"
QString remainingText(int commentLength);
// The client-API path and query of the feedback call; the comment is percent-encoded whole.
std::string requestPath(const std::string &userId, const QString &comment, const QString &mobile);

// What the window does with the reply: close it, or show a message and stay open.
struct Outcome
{
    bool close = false;
    QString message;
};
Outcome readReply(bool succeeded, const std::string &body);

} // namespace kelo::feedback
