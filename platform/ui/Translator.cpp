/*
 * Picks the interface language from a --lang value or the system locale, installs Qt's own
 * translation and the client's translation file, and sets the default QLocale to match. Only en
 * and zh are known; zh is the fallback for other locales and for a missing English file, and needs
 * no translator of the client's own.
 */
#include "platform/ui/Translator.h"

#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>

#include <cstdio>

namespace kelo::ui {

QString languageArgument(const QStringList &arguments)
{
    // Only the first --lang counts, and a trailing --lang with no value gives empty, e.g. {"app",
    // "--lang"} gives "".
    const qsizetype at = arguments.indexOf(QStringLiteral("--lang"));
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

QString knownLanguage(const QString &name)
{
    static const QRegularExpression separator(QStringLiteral("[_-]"));
    // The part before the first underscore or hyphen, lower-cased: "en_GB" gives "en", "ZH-Hant"
    // gives "zh"; anything else, empty included, yields empty.
    const QString code = name.section(separator, 0, 0).toLower();
    return code == u"en" || code == u"zh" ? code : QString();
}

QString pickLanguage(const QString &langArg, const QString &systemLocaleName)
{
    if (const QString chosen = knownLanguage(langArg); !chosen.isEmpty())
        return chosen;
    // An unknown or empty argument falls to the locale, and any locale that is not English, e.g.
    // "de_DE", gives zh.
    return knownLanguage(systemLocaleName) == u"en" ? QStringLiteral("en") : QStringLiteral("zh");
}

QString unknownLanguageMessage(const QString &langArg)
{
    // Silent for no argument and for a known one; only a given but unknown value is reported.
    if (langArg.isEmpty() || !knownLanguage(langArg).isEmpty())
        return {};
    return QCoreApplication::translate("kelo::ui::Translator",
                                       "kelo: unknown language \"%1\" for --lang (known: en, zh); using the "
                                       "system's language")
        .arg(langArg);
}

namespace {

// Qt's own texts (context menus, file dialogs) in the chosen language, when the system has them.
void installQtTranslation(QCoreApplication &app, const QString &language)
{
    const QString name
        = language == QLatin1String("zh") ? QStringLiteral("qtbase_zh_CN") : QStringLiteral("qtbase_en");
    auto *translator = new QTranslator(&app);
    // Without Qt's translation file, Qt's own texts simply stay untranslated.
    if (translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

} // namespace

// Dates and numbers formatted with the default locale speak the windows' language.
static QString useLanguage(const QString &language)
{
    QLocale::setDefault(language == QLatin1String("en") ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                         : QLocale(QLocale::Chinese, QLocale::China));
    return language;
}

QString installTranslator(QCoreApplication &app, const QString &langArg)
{
    // The user sees the message on stderr and the log records a warning; the language then comes
    // from the locale.
    if (const QString message = unknownLanguageMessage(langArg); !message.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
        KLOG_WARN << "unknown language [" << langArg << "] asked for";
    }
    const QString language = pickLanguage(langArg, QLocale::system().name());
    installQtTranslation(app, language);
    // The Chinese source texts need no client translator; only Qt's is installed.
    if (language == QLatin1String("zh"))
        return useLanguage(language);
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/i18n/kelo_%1.qm").arg(language))) {
        KLOG_WARN << "no translation for [" << language << "]";
        delete translator;
        // Without the English file the windows show the Chinese source strings, so the locale and
        // the returned code fall back to zh to match them.
        return useLanguage(QStringLiteral("zh"));
    }
    app.installTranslator(translator);
    return useLanguage(language);
}

} // namespace kelo::ui
