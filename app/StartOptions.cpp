/*
 * Reads the command line in one left-to-right pass that stops at the first error, and turns the
 * named deployment file and language back into arguments for a restart.
 */
#include "app/StartOptions.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace kelo {

namespace {

// The value after an option, or an error when there is none.
bool takeValue(const QStringList &arguments, int &i, QString *value, QString *error)
{
    // `i` points at the option; when it is the last argument, e.g. ["--lang"], the error reads
    // "--lang needs a value". The pre-increment moves `i` onto the value so the loop does not read
    // it again as an option.
    if (i + 1 >= arguments.size()) {
        *error = QCoreApplication::translate("StartOptions", "%1 needs a value").arg(arguments[i]);
        return false;
    }
    *value = arguments[++i];
    return true;
}

} // namespace

StartOptions StartOptions::parse(const QStringList &arguments)
{
    StartOptions options;
    // The loop ends at the first error; fields set before it keep their values, later arguments
    // are not looked at.
    for (int i = 0; i < arguments.size() && options.error.isEmpty(); ++i) {
        const QString &a = arguments[i];
        // The value is taken as given, so "--lang --help" sets the language to "--help" rather
        // than asking for help.
        if (a == u"--help" || a == u"-h")
            options.help = true;
        else if (a == u"--version")
            options.version = true;
        else if (a == u"--autostart")
            options.autostart = true;
        else if (a == u"--deploy") {
            // Made absolute so a restart from another working directory finds the same file; an
            // empty value stays empty and restartArguments then leaves it out.
            if (takeValue(arguments, i, &options.deployFile, &options.error) && !options.deployFile.isEmpty())
                options.deployFile = QFileInfo(options.deployFile).absoluteFilePath();
        }
        else if (a == u"--lang")
            takeValue(arguments, i, &options.language, &options.error);
        else if (a == u"--demo-walk")
            takeValue(arguments, i, &options.demoWalkDir, &options.error);
        else if (a == u"/AppCrash") {
            options.afterCrash = true;
            // When "/AppCrash" is the last argument the extra step only ends the loop.
            ++i; // the dump's path
        } else if (a.startsWith(u"--"))
            options.error = QCoreApplication::translate("StartOptions", "unknown option: %1").arg(a);
        else
            options.ignored << a;
    }
    return options;
}

QStringList StartOptions::restartArguments() const
{
    // Only the deployment file and language carry over; the crash, autostart and demo-walk flags
    // are not passed to the new copy.
    QStringList arguments;
    if (!deployFile.isEmpty())
        arguments << QStringLiteral("--deploy") << deployFile;
    if (!language.isEmpty())
        arguments << QStringLiteral("--lang") << language;
    return arguments;
}

QString StartOptions::usage()
{
    return QCoreApplication::translate("StartOptions",
                                       "Usage: kelo [--deploy FILE] [--lang en|zh] [--autostart] [--help] [--version]\n"
                                       "       kelo LESSON.gr|LESSON.ccr\n"
                                       "\n"
                                       "  --deploy FILE  the deployment settings to use (hosts, keys, IM broker)\n"
                                       "                 instead of the installed kelo-deploy.ini\n"
                                       "  --lang en|zh   the language of the windows (default: the system's)\n"
                                       "  --autostart    started with the desktop session: after the automatic\n"
                                       "                 sign-in the main window stays in the tray\n"
                                       "  --version      print the version and end\n"
                                       "\n"
                                       "KELO_HOME=DIR puts every file the client writes under DIR.\n");
}

} // namespace kelo
