// The deployment file: either a sentence saying why it cannot serve, or settings read from it.
#include "fuzz/FuzzSupport.h"
#include "platform/base/DeploySettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    const QString path = kelo::fuzz::inputFile(input, "kelo-deploy.ini");
    if (!kelo::DeploySettings::problemWith(path).isEmpty())
        return 0;
    const kelo::DeploySettings settings = kelo::DeploySettings::fromFile(path);
    (void)settings.brokerPort();
    (void)settings.clientApiBase();
    return 0;
}
