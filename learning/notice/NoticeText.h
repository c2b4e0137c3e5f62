#pragma once

#include <QString>

#include <string_view>

// What a notice card shows of a notice body that arrives as HTML.
namespace kelo::learning {

// The body as plain text: script and style elements go with their content, every other tag from "<" to the
// next ">" vanishes and the text between tags stays; the character references of the text are decoded
// ("&amp;" → "&", "&#20320;" → "你"); unknown references stay as written.
QString noticePlainText(std::string_view html);

// The plain text as the card's HTML: everything escaped, line breaks kept, and only web addresses as links:
// "http://", "https://" (any case) and "www." (opened as http). Nothing else becomes a link.
QString noticeLinkedHtml(const QString &plain);

} // namespace kelo::learning
