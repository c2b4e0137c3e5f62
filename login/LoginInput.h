#pragma once

#include <QString>

#include <optional>

namespace kelo::login {

// The user name as the edit keeps it: every "&" removed; `caret` is where the first one was (-1: none).
struct CleanedName
{
    QString text;
    int caret = -1;
};
CleanedName removeAmpersands(const QString &text);

// The error text for a mobile number (already trimmed), or nothing when it can be validated.
std::optional<QString> checkMobile(const QString &mobile);
// The error text for a binding code (already trimmed), or nothing when it can be sent.
std::optional<QString> checkBindCode(const QString &code, bool haveValidationTicket);

// A countdown of whole seconds that ticks down from `from` and then starts over.
class Countdown
{
public:
    explicit Countdown(int from)
        : m_from(from)
        , m_value(from)
    {
    }
    // One tick: the seconds left (still positive), or nothing when the countdown has ended; an ended
    // countdown is back at its start value.
    std::optional<int> tick();
    void reset() { m_value = m_from; }
    int value() const { return m_value; }

private:
    int m_from;
    int m_value;
};

QString codeButtonText(std::optional<int> secondsLeft); // "59s", or "获取验证码" when ended
QString redirectText(int secondsLeft); // "2秒后界面跳转"

} // namespace kelo::login
