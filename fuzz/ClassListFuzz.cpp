// The class list, the audit classes and the class upgrades.
#include "fuzz/FuzzSupport.h"
#include "learning/model/AuditModel.h"
#include "learning/model/ClassListReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    // The parity of the input's size picks the second argument, so both of its values are
    // exercised.
    const auto outcome = kelo::learning::readClassListReply(input, size % 2 == 0);
    // Making the first class current needs at least one class, and a non-empty class list always
    // replaces the classes.
    KELO_FUZZ_CHECK(!outcome.makesFirstCurrent || !outcome.classes.empty(), input);
    KELO_FUZZ_CHECK(outcome.replacesClasses || outcome.classes.empty(), input);
    (void)kelo::readAuditClasses(input);
    (void)kelo::readClassUpgrades(input);
    return 0;
}
