#include "devserver/ImService.h"

namespace kelo::devserver {

// Built when the broker library is not part of the build.
std::unique_ptr<ImService> makeBrokerIm(const std::string &, int, const std::string &)
{
    return nullptr;
}

} // namespace kelo::devserver
