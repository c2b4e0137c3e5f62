/*
 * Pure helpers for the feedback form. They check the optional mobile number and the comment, build
 * the remaining-characters text and the request path, and turn the service's reply into a message
 * plus whether the window closes. All user texts are translated in the CFeedBackWnd context.
 */
#include "main/Feedback.h"

#include "platform/base/Json.h"
#include "service/Encoding.h"
#include "service/ServiceReply.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace kelo::feedback {

bool isAcceptedMobile(const QString &mobile)
{
    // Example: "13812345678" matches, while "12812345678" and any ten-digit number do not.
    static const QRegularExpression pattern(QStringLiteral("^1(3|5|7|8)[0-9]{9}$"));
    return mobile.isEmpty() || pattern.match(mobile).hasMatch();
}

QString remainingText(int commentLength)
{
    // The result goes negative once the comment is longer than kMaxCommentLength.
    return QCoreApplication::translate("CFeedBackWnd", "还可以输入%1字").arg(kMaxCommentLength - commentLength);
}

QString formProblem(const QString &comment, const QString &mobile)
{
    if (comment.trimmed().isEmpty())
        return QCoreApplication::translate("CFeedBackWnd", "请输入您的意见");
    if (!isAcceptedMobile(mobile))
        return QCoreApplication::translate("CFeedBackWnd", "手机号码格式错误!");
    return {};
}

std::string requestPath(const std::string &userId, const QString &comment, const QString &mobile)
{
    // Only the comment is escaped; userId and the mobile number are inserted as given.
    return "util/feedback?userId=" + userId + "&feedBackContent=" + escapeAddress(comment.toStdString())
        + "&communiNumType=1&communiNum=" + mobile.toStdString();
}

Outcome readReply(bool succeeded, const std::string &body)
{
    // Closing needs both a completed transfer and an envelope that readClientApiReply accepts.
    const bool accepted = readClientApiReply(body).ok();
    if (succeeded && accepted)
        return {true, QCoreApplication::translate("CFeedBackWnd", "提交成功")};
    // A transfer that broke after a success envelope took nothing for sure: its message would read as success.
    const auto root = json::parseObject(body);
    // The service's own message is shown only for a refused reply.
    if (root && json::has(*root, "message") && !accepted)
        return {false, QString::fromStdString(json::textOf(*root, "message"))};
    return {false, QCoreApplication::translate("CFeedBackWnd", "提交失败")};
}

} // namespace kelo::feedback
