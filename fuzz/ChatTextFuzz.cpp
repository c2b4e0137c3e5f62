// What the chat reads from peers' messages and the service's team replies: attachments, stickers, mentions,
// notification lines, name cards, announcements, and the emoticon tags and links of a text.
#include "fuzz/FuzzSupport.h"
#include "chat/model/ChatText.h"

namespace chat = kelo::chat;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    const std::string text(input);
    const QString qtext = QString::fromStdString(text);
    // Every third tag has a picture, so both the picture and the typed form are exercised.
    const QString html = chat::richTextOf(qtext, [](const QString &tag) {
        return tag.size() % 3 == 0 ? QStringLiteral(":/face/x.png") : QString();
    });
    // No markup of the peer's own survives: every "<" in the result is one we wrote.
    KELO_FUZZ_CHECK(!html.contains(QLatin1String("<script")), input);
    (void)chat::splitCardName(text);
    (void)chat::qqOfExpand(text);
    (void)chat::notificationLine(text);
    (void)chat::fileAttach(text);
    // A sticker names a picture inside its set's folder and never a path out of it.
    if (const auto sticker = chat::stickerOf(text)) {
        for (const QString &name : {sticker->catalog, sticker->chartlet}) {
            KELO_FUZZ_CHECK(!name.isEmpty() && name != QLatin1String("..") && name != QLatin1String("."), input);
            KELO_FUZZ_CHECK(!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')), input);
        }
    }
    (void)chat::mentions(text, "13800000001");
    (void)chat::mentionSeen(text);
    (void)chat::voiceSeconds(text);
    (void)chat::readTeamParams(text);
    (void)chat::readAnnouncements(text);
    (void)chat::announcementDate(text);
    (void)chat::readTeamCustom(text);
    kelo::im::ImMessage msg;
    msg.type = int(size % 12);
    msg.content = text;
    msg.attach = text;
    (void)chat::summaryOf(msg);
    return 0;
}
