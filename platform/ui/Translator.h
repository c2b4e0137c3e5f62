#pragma once

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace kelo::ui {

// Chooses the language: `langArg` (the value of "--lang", e.g. "en") when given, else the system locale.
// The Chinese texts are the source strings, so Chinese needs no translator. Returns the language code now in
// use ("zh" or "en").
QString installTranslator(QCoreApplication &app, const QString &langArg = {});

// The value after "--lang" in the command line, or empty.
QString languageArgument(const QStringList &arguments);

// "en" for an English locale or argument, "zh" otherwise (pure; for tests).
QString pickLanguage(const QString &langArg, const QString &systemLocaleName);

} // namespace kelo::ui
