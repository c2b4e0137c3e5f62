#include "platform/ui/Translator.h"

#include "platform/base/Log.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace kelo::ui {

QString pickLanguage(const QString &langArg, const QString &systemLocaleName)
{
    const QString wanted = (langArg.isEmpty() ? systemLocaleName : langArg).toLower();
    return wanted.startsWith(QLatin1String("en")) ? QStringLiteral("en") : QStringLiteral("zh");
}

QString installTranslator(QCoreApplication &app, const QString &langArg)
{
    const QString language = pickLanguage(langArg, QLocale::system().name());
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
