/*
 * Walks the input box's document paragraph by paragraph and fragment by fragment, building the
 * plain text that is sent: emoticon pictures become the tags stored in their formats, and layout
 * characters become "\r\n" or are dropped.
 */
#include "chat/composer/ComposedText.h"

#include <QTextBlock>
#include <QTextDocument>

namespace kelo::chat {

QString composedText(const QTextDocument &document)
{
    QString out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The separator goes before every paragraph but the first, so two paragraphs give "a\r\nb"
        // with no trailing break.
        if (block != document.begin())
            out += QStringLiteral("\r\n");
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                // One fragment per picture run; every picture of it carries the same tag.
                out += format.property(kEmoticonTagProperty).toString().repeated(fragment.length());
                continue;
            }
            QString text = fragment.text();
            text.remove(QChar::ObjectReplacementCharacter);
            text.replace(QChar::LineSeparator, QStringLiteral("\r\n"));
            out += text;
        }
    }
    return out;
}

} // namespace kelo::chat
