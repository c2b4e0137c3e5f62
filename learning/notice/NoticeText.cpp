/*
 * Turns a notice body from HTML into plain text, and plain text into the escaped, linked HTML of a
 * card. noticePlainText strips markup with one Boost regex and decodes character references only
 * when an ampersand is left. noticeLinkedHtml escapes everything outside the links, so markup
 * handed to it is shown as text.
 */
#include "learning/notice/NoticeText.h"

#include <QRegularExpression>

#include <boost/regex.hpp>

#include <iterator>
#include <string>

namespace kelo::learning {

namespace {

// One pass: script and style elements with their content (no text for the reader), then every other tag as
// the service's clients strip them. Compiled on first use, not while the client starts.
const boost::regex &markup()
{
    // The lazy ".*?" with the backreference "\1" ends a script or style element at its own closing
    // tag; an unclosed one fails this alternative, and only its opening tag goes through
    // "<[^>]*>".
    static const boost::regex expression(R"(<(script|style)\b[^>]*>.*?</\1\s*>|<[^>]*>)",
                                         boost::regex::perl | boost::regex::icase);
    return expression;
}

QString decodeEntities(const QString &text)
{
    // Decimal references take 1 to 7 digits, hex ones 1 to 6, names 2 to 6 letters; anything else,
    // such as "&amp" without its semicolon, is not matched and stays.
    static const QRegularExpression reference(
        QStringLiteral("&(#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,6});"));
    static const QHash<QString, QString> named = {
        {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},   {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QStringLiteral(" ")},
    };
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const QString name = m.captured(1);
        // The reference as written is the default, so an unknown name or an unusable number is
        // copied unchanged.
        QString replacement = m.captured(0);
        if (name.startsWith(QLatin1Char('#'))) {
            const bool hex = name.size() > 1 && (name[1] == QLatin1Char('x') || name[1] == QLatin1Char('X'));
            bool ok = false;
            // The digits start after "#x" or "#"; e.g. "#65" is read from index 1 in base 10 and
            // becomes "A".
            const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            // Zero, non-printable code points and numbers above the Unicode range keep the
            // reference as written.
            if (ok && code > 0 && QChar::isPrint(char32_t(code)) && code <= 0x10FFFF)
                replacement = QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
        } else if (const auto found = named.constFind(name); found != named.cend()) {
            replacement = *found;
        }
        out += replacement;
    }
    out += QStringView(text).mid(from);
    return out;
}

} // namespace

QString noticePlainText(std::string_view html)
{
    QString plain;
    // A body without "<" skips the regex and is only decoded from UTF-8.
    if (html.find('<') == std::string_view::npos) { // no tag: nothing for the expression to strip
        plain = QString::fromUtf8(html.data(), qsizetype(html.size()));
    } else {
        std::string text;
        text.reserve(html.size());
        // With format_literal the empty format is taken as is: each match is dropped and the text
        // between matches is copied.
        boost::regex_replace(std::back_inserter(text), html.begin(), html.end(), markup(), "",
                             boost::regex_constants::format_literal);
        plain = QString::fromStdString(text);
    }
    // Decoding comes after stripping, so "&lt;b&gt;" ends as the visible text "<b>" instead of a
    // tag that would be removed.
    return plain.contains(QLatin1Char('&')) ? decodeEntities(plain) : plain;
}

QString noticeLinkedHtml(const QString &plain)
{
    // The characters an address may hold; a trailing full stop, comma or bracket belongs to the sentence.
    static const QRegularExpression address(
        QStringLiteral(R"((?:https?://|www\.)[A-Za-z0-9\-._~:/?#\[\]@!$&'()*+,;=%]*[A-Za-z0-9\-_~/#=&%+])"),
        QRegularExpression::CaseInsensitiveOption);
    QString html;
    qsizetype from = 0;
    for (auto it = address.globalMatch(plain); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        html += plain.mid(from, m.capturedStart() - from).toHtmlEscaped();
        const QString shown = m.captured(0);
        const QString target = shown.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
            ? QStringLiteral("http://") + shown
            : shown;
        // Both href and text are escaped, so an "&" in a query appears as "&amp;" in the HTML.
        html += QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), shown.toHtmlEscaped());
        from = m.capturedEnd();
    }
    html += plain.mid(from).toHtmlEscaped();
    // Newlines are replaced after escaping, so the inserted "<br>" tags are not escaped
    // themselves.
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return html;
}

} // namespace kelo::learning
