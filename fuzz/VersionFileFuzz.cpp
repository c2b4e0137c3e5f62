// The version file "VER#URL" the update check downloads, and what is made of its parts.
#include "fuzz/FuzzSupport.h"
#include "app/VersionCheck.h"

namespace update = kelo::update;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    const auto file = update::parseVersionFile(std::string(input));
    if (!file)
        return 0;
    KELO_FUZZ_CHECK(file->version.find('#') == std::string::npos, input);
    const auto order = update::compareVersions("1.0.0.1", file->version);
    // Comparing is antisymmetric: swapping the sides swaps the answer.
    const auto swapped = update::compareVersions(file->version, "1.0.0.1");
    KELO_FUZZ_CHECK((order == update::VersionOrder::LocalOlder) == (swapped == update::VersionOrder::LocalNewer), input);
    KELO_FUZZ_CHECK((order == update::VersionOrder::Malformed) == (swapped == update::VersionOrder::Malformed), input);
    if (update::isAllowedInstallerUrl(file->url)) {
        const QString name = update::installerFileName(file->url);
        KELO_FUZZ_CHECK(!name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".."), input);
    }
    return 0;
}
