// kelo-shots: renders every window of the client offscreen in the light and the dark scheme into
// <folder>/<name>@1x.png and @2x.png (light) and <name>-dark@1x.png and @2x.png (dark).
//
//   kelo-shots <folder> [--only <name>] [--lang en]
//
// The driver runs itself once per scale (Qt fixes the scale factor when the application starts).

#include "chat/ChatWindows.h"
#include "controls/Controls.h"
#include "app/shots/ShotList.h"
#include "platform/ui/Skin.h"
#include "platform/ui/SkinWindow.h"
#include "platform/ui/Translator.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <cstdio>

namespace {

constexpr const char *scaleVariable = "KELO_SHOTS_SCALE";

// Returns the argument after the first occurrence of option, or an empty string when the option is
// missing or is the last argument.
QString optionValue(const QStringList &args, const QString &option)
{
    const qsizetype at = args.indexOf(option);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

// Starts this same executable once for scale 1 and once for scale 2, passing on every argument but
// the program name, and waits for each pass without a time limit. It returns 1 at the first pass
// that crashes or exits non-zero, so the scale 2 pass does not run after a failed scale 1 pass.
int runScales(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    for (const char *scale : {"1", "2"}) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(scaleVariable), QString::fromLatin1(scale));
        env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
        // A platform the caller already chose is kept; otherwise the child renders offscreen.
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("KELO_UI_STRICT"), QStringLiteral("1"));
        child.setProcessEnvironment(env);
        // The child's printed paths and errors go straight to this process's own output.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]), args);
        if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit
            || child.exitCode() != 0) {
            std::fprintf(stderr, "kelo-shots: the pass at scale %s failed\n", scale);
            return 1;
        }
    }
    return 0;
}

bool shoot(const kelo::shots::Shot &shot, const QDir &folder, const QString &suffix)
{
    std::unique_ptr<QWidget> widget = shot.make();
    // A SkinWindow must be created before it is shown; a failed create counts as a failed shot.
    if (auto *window = qobject_cast<kelo::ui::SkinWindow *>(widget.get()); window && !window->create())
        return false;
    widget->show();
    QApplication::processEvents();
    QTest::qWait(20); // let deferred layouts and style polish settle
    const QString path = folder.filePath(shot.name + suffix);
    if (!widget->grab().save(path, "PNG")) {
        std::fprintf(stderr, "kelo-shots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // The scale variable is set only in a child started by runScales, so without it this process
    // is the driver.
    if (!qEnvironmentVariableIsSet(scaleVariable))
        return runScales(argc, argv);

    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The folder must be the first argument; the options may follow in any order.
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: kelo-shots <folder> [--only <name>] [--lang en]\n");
        return 2;
    }
    kelo::ui::skin::install(app);
    kelo::ui::installTranslator(app, kelo::ui::languageArgument(args));
    kelo::controls::registerControls();
    kelo::chat::ChatWindows::registerControls();

    QDir folder(args.at(1));
    folder.mkpath(QStringLiteral("."));
    const QString only = optionValue(args, QStringLiteral("--only"));
    const QString scale = qEnvironmentVariable(scaleVariable);
    bool ok = true;
    for (const auto scheme : {kelo::ui::skin::Scheme::Light, kelo::ui::skin::Scheme::Dark}) {
        kelo::ui::skin::applyScheme(scheme);
        const QString suffix = QStringLiteral("%1@%2x.png")
                                   .arg(scheme == kelo::ui::skin::Scheme::Dark ? QStringLiteral("-dark") : QString(), scale);
        for (const kelo::shots::Shot &shot : kelo::shots::allShots()) {
            if (only.isEmpty() || shot.name == only)
                ok = shoot(shot, folder, suffix) && ok;
        }
    }
    return ok ? 0 : 1;
}
