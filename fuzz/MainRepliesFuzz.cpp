// The main window's service texts: the forced sign-out command, the feedback reply, the sensitive words.
#include "fuzz/FuzzSupport.h"
#include "main/Feedback.h"
#include "main/ForcedSignOut.h"
#include "main/MainWindowData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    const std::string text(input);
    // A command never ends a session that has no ticket.
    KELO_FUZZ_CHECK(!kelo::readForcedSignOut(text, std::string()), input);
    (void)kelo::readForcedSignOut(text, "ST-1-fuzz");
    (void)kelo::feedback::readReply(size % 2 == 0, text);
    (void)kelo::mainwin::readSensitiveWords(true, input);
    return 0;
}
