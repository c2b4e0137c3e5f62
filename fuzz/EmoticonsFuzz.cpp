// The emoticon catalogue (XML) and the tags it gives.
#include "fuzz/FuzzSupport.h"
#include "chat/Emoticons.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    const QString path = kelo::fuzz::inputFile(input, "emoji.xml");
    // Every emoticon the loader returns must have its picture under the prefix passed in, whatever
    // the XML names. A file that yields no emoticons checks nothing.
    for (const auto &emoticon : kelo::chat::Emoticons::load(path, QStringLiteral(":/face/")))
        KELO_FUZZ_CHECK(emoticon.picture.startsWith(QLatin1String(":/face/")), input);
    return 0;
}
