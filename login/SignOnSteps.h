#pragma once

#include "platform/http/HttpRequest.h"

#include <QString>

#include <string>

namespace kelo::login {

// What a finished sign-in step hands to the configuration call: the session ticket and the IM sign-in data.
struct SignInRecord
{
    std::string ticket;
    std::string account;
    std::string appKey;
    std::string token;
};

// The sign-on steps of the login window.
enum class SignOnStep {
    PasswordSignIn, // "pc/pc-lg"
    VerifyCodeRequest, // "pc/pc-sms-code"
    SmsSignIn, // "pc/pc-lg-nx"
    ValidateMobile, // "pc/validate-mobile"
    BindCodeRequest, // "pc/send-sms-code"
    Bind, // "pc/bind-m"
};

// The error labels of the login window.
enum class ErrorLabel {
    None,
    Account, // "lab_tip_err_account"
    Message, // "lab_tip_err_msg"
    Phone, // "lab_err_phone"
    Bind, // "lab_err_bind"
    Auth, // "lab_err_msg_auth"
};
const char *errorLabelName(ErrorLabel label);

// What the window does after a step's reply.
struct StepOutcome
{
    enum class Next {
        ShowError, // `error` in `label`
        SignedIn, // `record` goes on to the configuration call
        SmsVerification, // the SMS-verification page (`sessionId` when the reply carried one)
        MobileBinding, // the mobile-binding page (`sessionId` when the reply carried one)
        QrVerification, // the QR-verification page
        CodeSent, // a code is on its way: the step's countdown starts
        MobileValidated, // `validationTicket` for the binding code request
        Bound, // the binding page's success
    };
    Next next = Next::ShowError;
    ErrorLabel label = ErrorLabel::None;
    QString error; // a service text (plain) or the client's own
    SignInRecord record;
    std::string sessionId;
    std::string validationTicket;
};

// Path, time-out and parameters of a step's request (values URL-encoded where the service wants them).
struct StepRequest
{
    std::string path;
    std::string params;
    long timeoutMs = 0;
};
StepRequest passwordSignInRequest(const std::string &userName, const std::string &password);
StepRequest verifyCodeRequest(const std::string &sessionId);
StepRequest smsSignInRequest(const std::string &sessionId, const std::string &code);
StepRequest validateMobileRequest(const std::string &mobile);
StepRequest bindCodeRequest(const std::string &validationTicket);
StepRequest bindRequest(const std::string &validationTicket, const std::string &sessionId, const std::string &code);

// Routes a step's reply. A transport failure, an unreadable reply or one without a readable "status" shows
// "远程连接异常" in the step's label.
StepOutcome routeReply(SignOnStep step, const http::HttpReply &reply);

} // namespace kelo::login
