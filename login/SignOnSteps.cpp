/*
 * Builds the request of each sign-on step of the login window and turns the step's reply into a
 * StepOutcome that tells the window which page, countdown or error label comes next. routeReply
 * first checks the transport and the parsed reply, then routeStatus picks a branch by step and
 * status, and routePassword handles the password sign-in, the step with the most outcomes. Every
 * error outcome keeps next at ShowError and names its label through ErrorLabel, which
 * errorLabelName turns into the widget's name.
 */
#include "login/SignOnSteps.h"

#include "service/Encoding.h"
#include "service/ServiceReply.h"

#include <QCoreApplication>

namespace kelo::login {

namespace {

using Next = StepOutcome::Next;

// Leaves next at its default ShowError, so every outcome made here is an error.
StepOutcome error(ErrorLabel label, QString text)
{
    StepOutcome outcome;
    outcome.label = label;
    outcome.error = std::move(text);
    return outcome;
}

// The label stays None and the error stays empty, so the outcome carries no message.
StepOutcome next(Next what)
{
    StepOutcome outcome;
    outcome.next = what;
    return outcome;
}

QString serviceText(const SignOnReply &reply)
{
    return QString::fromStdString(reply.message);
}

SignInRecord recordOf(const SignOnReply &reply)
{
    // The order follows SignInRecord: ticket, IM account, app key, token.
    return {reply.ticket, reply.imAccount, reply.imAppKey, reply.imToken};
}

// The label where a step shows a failure of its own.
ErrorLabel failureLabel(SignOnStep step)
{
    // Gives the label for the connection error of routeReply and for the fallback of routeStatus.
    switch (step) {
    case SignOnStep::PasswordSignIn:
        return ErrorLabel::Message;
    case SignOnStep::VerifyCodeRequest:
    case SignOnStep::SmsSignIn:
        return ErrorLabel::Auth;
    case SignOnStep::ValidateMobile:
    case SignOnStep::BindCodeRequest:
    case SignOnStep::Bind:
        return ErrorLabel::Bind;
    }
    // Reached only with a value outside the enum.
    return ErrorLabel::Message;
}

StepOutcome withSession(Next what, const SignOnReply &reply)
{
    StepOutcome outcome = next(what);
    // Only the SMS-verification and mobile-binding branches of the password sign-in carry the
    // reply's session id on.
    outcome.sessionId = reply.sessionId;
    return outcome;
}

StepOutcome signedIn(const SignOnReply &reply)
{
    StepOutcome outcome = next(Next::SignedIn);
    outcome.record = recordOf(reply);
    return outcome;
}

StepOutcome routePassword(const SignOnReply &reply)
{
    // Example: status 201 opens the SMS page with the reply's session id, and 203 opens the QR
    // page without one. 400 shows the service text in the account label, and every other code
    // shows it in the message label.
    switch (reply.status) {
    case 200:
        return signedIn(reply);
    case 201:
        return withSession(Next::SmsVerification, reply);
    case 202:
        return withSession(Next::MobileBinding, reply);
    case 203:
        return next(Next::QrVerification);
    case 400:
        return error(ErrorLabel::Account, serviceText(reply));
    default:
        return error(ErrorLabel::Message, serviceText(reply));
    }
}

StepOutcome routeStatus(SignOnStep step, const SignOnReply &reply)
{
    const int status = reply.status;
    switch (step) {
    case SignOnStep::PasswordSignIn:
        return routePassword(reply);
    case SignOnStep::VerifyCodeRequest:
        // A 201 here sends the user to mobile binding without a session id, because next alone
        // sets none.
        if (status == 201)
            return next(Next::MobileBinding);
        return status == 200 ? next(Next::CodeSent) : error(ErrorLabel::Auth, serviceText(reply));
    case SignOnStep::SmsSignIn:
        if (status == 202)
            return next(Next::MobileBinding);
        return status == 200 ? signedIn(reply) : error(ErrorLabel::Auth, serviceText(reply));
    case SignOnStep::ValidateMobile:
        if (status == 200) {
            StepOutcome outcome = next(Next::MobileValidated);
            // The reply's ticket field becomes the validation ticket that bindCodeRequest and
            // bindRequest send.
            outcome.validationTicket = reply.ticket;
            return outcome;
        }
        // Statuses 306 and 700 show in the phone label, and any other failure shows in the bind
        // label.
        return error(status == 306 || status == 700 ? ErrorLabel::Phone : ErrorLabel::Bind, serviceText(reply));
    case SignOnStep::BindCodeRequest:
        return status == 200 ? next(Next::CodeSent) : error(ErrorLabel::Bind, serviceText(reply));
    case SignOnStep::Bind:
        return status == 200 ? next(Next::Bound) : error(ErrorLabel::Bind, serviceText(reply));
    }
    // Reached only with a step outside the enum.
    return error(failureLabel(step), serviceText(reply));
}

StepRequest request(std::string path, std::string params, long timeoutMs)
{
    return {std::move(path), std::move(params), timeoutMs};
}

} // namespace

const char *errorLabelName(ErrorLabel label)
{
    switch (label) {
    case ErrorLabel::Account:
        return "lab_tip_err_account";
    case ErrorLabel::Message:
        return "lab_tip_err_msg";
    case ErrorLabel::Phone:
        return "lab_err_phone";
    case ErrorLabel::Bind:
        return "lab_err_bind";
    case ErrorLabel::Auth:
        return "lab_err_msg_auth";
    case ErrorLabel::None:
        break;
    }
    // None, and any value outside the enum, give an empty name.
    return "";
}

StepRequest passwordSignInRequest(const std::string &userName, const std::string &password)
{
    // The user name is trimmed but not encoded. The password is URL-encoded first and trimmed
    // after. The time-out is 20 s.
    return request("pc/pc-lg", "m=" + trimSpaces(userName) + "&p=" + trimSpaces(urlEncode(password)) + "&source=pc",
                   20000);
}

StepRequest verifyCodeRequest(const std::string &sessionId)
{
    // Session ids and codes go into the parameters as given, without encoding.
    return request("pc/pc-sms-code", "sessionId=" + sessionId, 10000);
}

StepRequest smsSignInRequest(const std::string &sessionId, const std::string &code)
{
    return request("pc/pc-lg-nx", "sessionId=" + sessionId + "&smsCode=" + code + "&source=pc", 10000);
}

StepRequest validateMobileRequest(const std::string &mobile)
{
    // The mobile number is not encoded either.
    return request("pc/validate-mobile", "mobile=" + mobile, 20000);
}

StepRequest bindCodeRequest(const std::string &validationTicket)
{
    return request("pc/send-sms-code", "ticket=" + validationTicket, 20000);
}

StepRequest bindRequest(const std::string &validationTicket, const std::string &sessionId, const std::string &code)
{
    return request("pc/bind-m", "ticket=" + validationTicket + "&sessionId=" + sessionId + "&smsCode=" + code, 10000);
}

StepOutcome routeReply(SignOnStep step, const http::HttpReply &reply)
{
    // A transport failure skips parsing, so it takes the same path as an unreadable reply.
    const std::optional<SignOnReply> parsed = reply.succeeded() ? readSignOnReply(reply.body) : std::nullopt;
    // A status of 0 counts as missing, so it shows the connection error instead of reaching
    // routeStatus.
    if (!parsed || parsed->status == 0)
        return error(failureLabel(step), QCoreApplication::translate("CLoginWnd_UI", "远程连接异常"));
    return routeStatus(step, *parsed);
}

} // namespace kelo::login
