/*
 * Pure helpers for the login forms: user-name cleaning, mobile and binding-code checks, a
 * repeating countdown, and the matching button texts. All user-facing text goes through
 * translation under the context "kelo::login".
 */
#include "login/LoginInput.h"

#include <QCoreApplication>

#include <algorithm>

namespace kelo::login {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("kelo::login", text);
}

bool allDigits(const QString &text)
{
    // An empty string fails, and only the ASCII digits 0 to 9 count.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

CleanedName removeAmpersands(const QString &text)
{
    // The caret is taken before the removal, so "a&b&c" gives the text "abc" with the caret at 1.
    CleanedName cleaned {text, int(text.indexOf(QLatin1Char('&')))};
    cleaned.text.remove(QLatin1Char('&'));
    return cleaned;
}

std::optional<QString> checkMobile(const QString &mobile)
{
    if (mobile.isEmpty())
        return tr("请输入手机号");
    // For example, a 10-digit number, or 11 characters containing a letter, gets the account
    // error.
    if (mobile.size() != 11 || !allDigits(mobile))
        return tr("账号有误");
    return std::nullopt;
}

std::optional<QString> checkBindCode(const QString &code, bool haveValidationTicket)
{
    if (code.isEmpty())
        return tr("请输入验证码");
    // The ticket is checked after the emptiness test and before the format test.
    if (!haveValidationTicket)
        return tr("请先获取验证码");
    if (code.size() != 6 || !allDigits(code))
        return tr("验证码为6位数字");
    return std::nullopt;
}

std::optional<int> Countdown::tick()
{
    // Starting from 3, the ticks return 2, then 1, then nothing, and the value is back at 3.
    if (m_value <= 1) {
        reset();
        return std::nullopt;
    }
    return --m_value;
}

QString codeButtonText(std::optional<int> secondsLeft)
{
    return secondsLeft ? QStringLiteral("%1s").arg(*secondsLeft) : tr("获取验证码");
}

QString redirectText(int secondsLeft)
{
    return QString::number(secondsLeft) + tr("秒后界面跳转");
}

} // namespace kelo::login
