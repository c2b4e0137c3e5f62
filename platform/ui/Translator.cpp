#include "platform/ui/Translator.h"

#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kelo::ui {

QString languageArgument(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--lang"));
    return at >= 0 && at + 1 < arguments.size() ? arguments.at(at + 1) : QString();
}

QString pickLanguage(const QString &langArg, const QString &systemLocaleName)
{
    const QString wanted = (langArg.isEmpty() ? systemLocaleName : langArg).toLower();
    return wanted.startsWith(QLatin1String("en")) ? QStringLiteral("en") : QStringLiteral("zh");
}

namespace {

// Qt's own texts (context menus, file dialogs) in the chosen language, when the system has them.
void installQtTranslation(QCoreApplication &app, const QString &language)
{
    const QString name
        = language == QLatin1String("zh") ? QStringLiteral("qtbase_zh_CN") : QStringLiteral("qtbase_en");
    auto *translator = new QTranslator(&app);
    if (translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

} // namespace

QString installTranslator(QCoreApplication &app, const QString &langArg)
{
    const QString language = pickLanguage(langArg, QLocale::system().name());
    installQtTranslation(app, language);
    if (language == QLatin1String("zh"))
        return language;
    auto *translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/i18n/kelo_%1.qm").arg(language))) {
        KLOG_WARN << "no translation for [" << language << "]";
        delete translator;
        return QStringLiteral("zh");
    }
    app.installTranslator(translator);
    return language;
}

} // namespace kelo::ui
