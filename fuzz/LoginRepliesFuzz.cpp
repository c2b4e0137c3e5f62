// The sign-on service's replies to each step of the login window, the QR code's request and poll replies, and
// the configuration reply that completes a sign-in.
#include "fuzz/FuzzSupport.h"
#include "login/QrCodeLogic.h"
#include "login/SignOnSteps.h"
#include "login/UserConfig.h"
#include "platform/base/Json.h"

namespace login = kelo::login;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    const kelo::http::HttpReply reply {true, 200, std::string(input)};
    // a reply that is not JSON moves no sign-in on: the page stays, with a message
    const bool readable = kelo::json::parse(input).has_value();
    for (const login::SignOnStep step :
         {login::SignOnStep::PasswordSignIn, login::SignOnStep::VerifyCodeRequest, login::SignOnStep::SmsSignIn,
          login::SignOnStep::ValidateMobile, login::SignOnStep::BindCodeRequest, login::SignOnStep::Bind}) {
        const login::StepOutcome outcome = login::routeReply(step, reply);
        KELO_FUZZ_CHECK(readable || (outcome.next == login::StepOutcome::Next::ShowError && !outcome.error.isEmpty()),
                        input);
    }
    const login::CodeOutcome code = login::routeCodeReply(reply);
    const login::PollOutcome poll = login::routePollReply(reply);
    KELO_FUZZ_CHECK(readable || (code.kind == login::CodeOutcome::Kind::TransportFailure
                                 && poll.kind == login::PollOutcome::Kind::Nothing),
                    input);
    const login::ConfigOutcome config = login::readUserConfig(reply, "ST-1-fuzz", size % 2 == 0, "http://r.invalid/");
    KELO_FUZZ_CHECK(readable || config.kind == login::ConfigOutcome::Kind::Failed, input);
    // the main window always has a name to show
    KELO_FUZZ_CHECK(config.kind != login::ConfigOutcome::Kind::SignedIn || !config.user.userNick.empty(), input);
    return 0;
}
