// The log settings file: every value is taken, clamped with a note, or refused with a note.
#include "fuzz/FuzzSupport.h"
#include "platform/base/Log.h"

namespace klog = kelo::log;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    const QString path = kelo::fuzz::inputFile(input, "KeloLogConf.ini");
    const klog::Config config = klog::readConfig(path, QStringLiteral("/tmp/kelo-fuzz-log/"));
    KELO_FUZZ_CHECK(config.maxFileSizeMb >= 1 && config.maxFileSizeMb <= klog::kMaxFileSizeMb, input);
    KELO_FUZZ_CHECK(config.maxFiles >= 1 && config.maxFiles <= klog::kMaxFiles, input);
    KELO_FUZZ_CHECK(config.folder.size() <= klog::kMaxFolderLength + 1 && config.folder.endsWith(QLatin1Char('/')), input);
    return 0;
}
