#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace kelo::ui {

// Chooses the language: `langArg` (the value of "--lang", e.g. "en") when it names a language of the client,
// else the system locale; an unknown `langArg` is reported on stderr (unknownLanguageMessage()). The Chinese
// texts are the source strings, so Chinese needs no translator. Returns the language code now in use ("zh" or
// "en"). The default locale (dates, numbers) follows the chosen language.
QString installTranslator(QCoreApplication &app, const QString &langArg = {});

// The value after "--lang" in the command line, or empty.
QString languageArgument(const QStringList &arguments);

// The client's language a name stands for — "en" for "en", "EN", "en_GB", "en-US"; "zh" likewise — or empty
// when the client has no such language.
QString knownLanguage(const QString &name);

// The argument's language when it is known, else "en" for an English system locale and "zh" for any other
// (pure; for tests).
QString pickLanguage(const QString &langArg, const QString &systemLocaleName);

// What the client says about a "--lang" value it has no language for; empty for a known or empty one.
QString unknownLanguageMessage(const QString &langArg);

} // namespace kelo::ui
