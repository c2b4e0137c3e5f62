// What the chat composer sends: the input box's document (text, emoticon pictures, mentions, line breaks) as
// the text on the wire, and the IM message built from it with its mentions and force push, read back as the
// receiving client reads it.
//
// The input is UTF-8 text with three marks: U+0001 inserts an emoticon picture (the next character picks its
// tag), U+0002 inserts a mention of the name that follows (up to a space or a mark), a line feed, carriage
// return or paragraph separator starts a new paragraph. Everything else is typed text.
#include "fuzz/FuzzSupport.h"
#include "chat/composer/ComposedText.h"
#include "chat/model/ChatText.h"
#include "chat/model/Outgoing.h"
#include "platform/base/Json.h"
#include "platform/im/MessageCodec.h"

#include <QGuiApplication>
#include <QStringDecoder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace chat = kelo::chat;
namespace im = kelo::im;

namespace {

constexpr char16_t kEmoticonMark = 0x0001;
constexpr char16_t kMentionMark = 0x0002;
constexpr std::size_t kForcePushBytes = 50;
const char kForcePushPrefix[] = "[有人@我]";

bool isParagraphBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator;
}

bool isMark(QChar c)
{
    return c == kEmoticonMark || c == kMentionMark || isParagraphBreak(c);
}

// Frame marks are the document's own structure, never typed.
bool isFrameMark(QChar c)
{
    return c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

bool validUtf8(const std::string &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)QString(decoder(QByteArrayView(bytes.data(), qsizetype(bytes.size()))));
    return !decoder.hasError();
}

// The document a user could have composed from the input, and the text it must send.
struct Composed
{
    QTextDocument document;
    QString expected;
    chat::MentionMap mentions;
};

void compose(const QString &input, Composed &out)
{
    static const QString tags[] = {QStringLiteral("[微笑]"), QStringLiteral("[OK]"), QStringLiteral("[@老师]"),
                                   QStringLiteral("[]")};
    QTextCursor cursor(&out.document);
    QString run;
    // Typed text goes out without object replacement characters and with its line breaks as "\r\n".
    const auto type = [&](const QString &text) {
        cursor.insertText(text, QTextCharFormat());
        QString sent = text;
        sent.remove(QChar::ObjectReplacementCharacter);
        sent.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
        out.expected += sent;
    };
    const auto flush = [&] {
        type(run);
        run.clear();
    };
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input[i];
        if (isFrameMark(c))
            continue;
        if (!isMark(c)) {
            run += c;
            continue;
        }
        flush();
        if (isParagraphBreak(c)) {
            cursor.insertBlock();
            out.expected += QStringLiteral("\r\n");
        } else if (c == kEmoticonMark) {
            const QString &tag = tags[(i + 1 < input.size() ? input[++i].unicode() : 0) % std::size(tags)];
            QTextImageFormat picture;
            picture.setName(QStringLiteral("emoticon:") + tag);
            picture.setProperty(chat::kEmoticonTagProperty, tag);
            cursor.insertImage(picture);
            out.expected += tag;
        } else {
            QString name;
            // a name of whole characters, as the picker inserts it: never half of a surrogate pair
            while (i + 1 < input.size() && input[i + 1] != u' ' && !isMark(input[i + 1]) && !isFrameMark(input[i + 1])
                   && (name.size() < 12 || name.back().isHighSurrogate()))
                name += input[++i];
            if (name.isEmpty())
                continue;
            const QString shown = QStringLiteral("@") + name;
            type(shown + QLatin1Char(' '));
            out.mentions[shown] = "acc" + std::to_string(out.mentions.size());
        }
    }
    flush();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 3;
    static char name[] = "kelo-fuzz-composer", option[] = "-platform", platform[] = "offscreen";
    static char *argv[] = {name, option, platform, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto input = kelo::fuzz::textOf(data, size);
    Composed composed;
    compose(QString::fromUtf8(input.data(), qsizetype(input.size())), composed);
    const QString wire = chat::composedText(composed.document);
    KELO_FUZZ_CHECK(wire == composed.expected, input);

    // What the composer and the chat control make of it.
    const QString text = wire.trimmed();
    if (text.isEmpty())
        return 0;
    im::ImMessage msg;
    msg.type = im::kMsgText;
    msg.content = text.toStdString();
    msg.sessionType = im::SessionType::Team;
    msg.sessionId = msg.receiver = "t101";
    msg.sender = "stu10001";
    msg.clientMsgId = "c0ffee";
    chat::applySettings(msg, composed.mentions);

    std::vector<std::string> shown;
    for (const auto &[name, account] : composed.mentions)
        if (text.contains(name))
            shown.push_back(account);
    // Force push follows the mention map; its list holds the mentions still in the text, in map order.
    KELO_FUZZ_CHECK(msg.forcePush == !composed.mentions.empty(), input);
    KELO_FUZZ_CHECK(msg.forcePushList == shown, input);
    if (msg.forcePush) {
        // The push text is the prefix and the longest whole-character start of the text within the limit.
        const std::string prefix = kForcePushPrefix;
        KELO_FUZZ_CHECK(msg.forcePushContent.compare(0, prefix.size(), prefix) == 0, input);
        const std::string cut = msg.forcePushContent.substr(prefix.size());
        KELO_FUZZ_CHECK(cut.size() <= kForcePushBytes && validUtf8(cut), input);
        KELO_FUZZ_CHECK(msg.content.compare(0, cut.size(), cut) == 0, input);
        KELO_FUZZ_CHECK(cut.size() + 3 >= std::min(kForcePushBytes, msg.content.size()), input);
    }

    // The receiving client reads the same text, and sees itself mentioned exactly when it was.
    const auto received = im::codec::decodeMessage(im::codec::encodeMessage(msg));
    KELO_FUZZ_CHECK(received && received->content == msg.content, input);
    KELO_FUZZ_CHECK(received->forcePushContent == msg.forcePushContent, input);
    for (const std::string &account : shown)
        KELO_FUZZ_CHECK(chat::mentions(received->serverExt, account), input);
    KELO_FUZZ_CHECK(!chat::mentions(received->serverExt, "nobody"), input);
    const auto push = kelo::json::parseObject(received->pushPayload);
    KELO_FUZZ_CHECK(push && kelo::json::textOf(kelo::json::member(*push, "nimApns"), "sessionId") == "t101", input);
    return 0;
}
