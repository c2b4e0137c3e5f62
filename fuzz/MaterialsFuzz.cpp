// The class materials' list reply and each row's icon and download record.
#include "fuzz/FuzzSupport.h"
#include "learning/material/MaterialModel.h"

namespace learning = kelo::learning;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    const auto materials = learning::readMaterials(input);
    // A reply that does not read as a material list ends the run with nothing checked.
    if (!materials)
        return 0;
    for (const auto &record : *materials) {
        (void)record.iconName();
        const kelo::DownParameter param = record.downParameter();
        // The download key is "data" followed by the row's classDataId in decimal, so id 42 gives
        // "data42". The file name must contain "--资料" for every row.
        KELO_FUZZ_CHECK(param.key == QStringLiteral("data") + QString::number(record.classDataId), input);
        KELO_FUZZ_CHECK(param.fileName.contains(QStringLiteral("--资料")), input);
    }
    return 0;
}
