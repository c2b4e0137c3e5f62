#pragma once

#include <QString>
#include <QTextFormat>

class QTextDocument;

namespace kelo::chat {

// The property of an emoticon picture's format in the input box that holds the emoticon's tag ("[微笑]").
inline constexpr int kEmoticonTagProperty = QTextFormat::UserProperty + 1;

// The text the input box's document sends: its paragraphs joined by "\r\n", each emoticon picture as its tag,
// a line break inside a paragraph as "\r\n", and object replacement characters that are no picture left out.
// Needs no widget, so that it can be checked without a display.
QString composedText(const QTextDocument &document);

} // namespace kelo::chat
