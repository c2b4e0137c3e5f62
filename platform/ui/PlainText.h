#pragma once

#include <QString>
#include <QTextDocument>

namespace kelo::ui {

// A tool tip that shows `text` as it is: Qt would read a tip that looks like mark-up as mark-up, so text from
// the service or a peer goes through here.
inline QString plainToolTip(const QString &text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

} // namespace kelo::ui
