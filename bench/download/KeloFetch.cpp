// kelo-fetch: one download task through the download manager, exactly as the class view starts one.
// Prints "progress N" on every change and "finished" or "failed" (with the reason when there is one); exits 0
// when the file is complete, 1 otherwise.
// --key, --name and --url may be repeated: the tasks then run in this one client ("progress KEY N"), all at
// once unless --parallel limits the download queue. A network failure fails at once unless --retries N asks
// the manager to try again (after 1 s each).

#include "download/CDownManager.h"
#include "download/DownloadNotifier.h"
#include "download/ReplayFinish.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSet>

#include <cstdio>
#include <utility>

using namespace kelo;

namespace {

// The line is flushed at once, so a process reading the pipe sees each line as it is printed.
void say(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Runs one download task through the download manager."));
    parser.addHelpOption();
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("signed-in user id"),
                                  QStringLiteral("id"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("task id"), QStringLiteral("key"));
    const QCommandLineOption name(QStringLiteral("name"), QStringLiteral("file name"),
                                  QStringLiteral("name"));
    const QCommandLineOption url(QStringLiteral("url"), QStringLiteral("file address"),
                                 QStringLiteral("url"));
    const QCommandLineOption provider(QStringLiteral("provider"), QStringLiteral("1: HTTP, 2: replay engine"),
                                      QStringLiteral("n"), QStringLiteral("1"));
    const QCommandLineOption liveId(QStringLiteral("live-id"), QStringLiteral("replay id"),
                                    QStringLiteral("id"));
    const QCommandLineOption deploy(QStringLiteral("deploy"), QStringLiteral("deployment file"),
                                    QStringLiteral("file"));
    const QCommandLineOption logLevel(QStringLiteral("log"),
                                      QStringLiteral("log severity 0-6 into the log folder"),
                                      QStringLiteral("n"), QStringLiteral("0"));
    // 0, the default, means all tasks at once (see setMaxRunning below).
    const QCommandLineOption parallel(QStringLiteral("parallel"), QStringLiteral("transfers at once"),
                                      QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption retries(QStringLiteral("retries"), QStringLiteral("new tries after a network failure"),
                                     QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({user, key, name, url, provider, liveId, deploy, logLevel, parallel, retries});
    parser.process(app);
    // --url isn't checked here; leaving it out fails the count check below instead.
    if (!parser.isSet(user) || !parser.isSet(key) || !parser.isSet(name)) {
        std::fputs("kelo-fetch: --user, --key and --name are required\n", stderr);
        return 2;
    }
    // The deployment is applied before anything reads DeploySettings::current(), such as the
    // replay domain below.
    if (parser.isSet(deploy))
        DeploySettings::setCurrent(DeploySettings::fromFile(parser.value(deploy)));
    // Logging starts only for a level above 0; the default of 0 leaves it off.
    if (const int level = parser.value(logLevel).toInt(); level > 0)
        log::init(log::Config {level, Paths::defaultLogDir(), 20, 10});

    // The session the sign-in would have set.
    UserModel session;
    session.userId = parser.value(user).toStdString();
    session.GrVideoDomainPath = DeploySettings::current().replayDomain();
    CDownManager &manager = CDownManager::instance();
    manager.SetUser(session);

    const QStringList keys = parser.values(key);
    const QStringList names = parser.values(name);
    const QStringList urls = parser.values(url);
    const int atOnce = parser.value(parallel).toInt();
    // With three --key options and no --parallel, three transfers run at once; --parallel 1 would
    // queue them one by one.
    manager.setMaxRunning(atOnce > 0 ? atOnce : int(keys.size()));
    // N retries give N delays of 1 s each; a negative value is clamped to 0, an empty list.
    manager.setRetryDelays(std::vector<std::chrono::milliseconds>(std::size_t(std::max(0, parser.value(retries).toInt())),
                                                                  std::chrono::seconds(1)));
    if (names.size() != keys.size() || urls.size() != keys.size()) {
        std::fputs("kelo-fetch: give one --name and one --url for every --key\n", stderr);
        return 2;
    }
    const bool several = keys.size() > 1;
    // Keys still unfinished; a repeated key collapses into one entry, so its first success counts
    // for both.
    QSet<QString> running(keys.begin(), keys.end());
    int exitCode = 1;
    bool ended = false;
    // std::exchange makes only the first call count: later events print nothing and can't change
    // the exit code.
    auto end = [&](int code, const QString &line) {
        if (std::exchange(ended, true))
            return;
        say(line);
        exitCode = code;
        app.exit(code);
    };
    // The key is prefixed only when there are several tasks, e.g. "3-0 progress 40" against
    // "progress 40".
    auto label = [several](const QString &id, const QString &text) {
        return several ? id + ' ' + text : text;
    };
    DownloadNotifier *events = manager.notifier();
    QObject::connect(events, &DownloadNotifier::downProgress, &app, [&](const QString &id, int percent) {
        if (!running.contains(id))
            return;
        say(label(id, QStringLiteral("progress %1").arg(percent)));
        // A negative percentage is printed and then ends the run as a failure.
        if (percent < 0)
            end(1, label(id, QStringLiteral("failed")));
    });
    QObject::connect(events, &DownloadNotifier::downFinished, &app, [&](const QString &id, int code) {
        if (!running.contains(id))
            return;
        // A non-zero finish code fails the whole run, whichever task it came from.
        if (code != 0) {
            end(1, label(id, QStringLiteral("failed")));
            return;
        }
        CompleteReplayTask(id); // the class window's bookkeeping (only replay rows change)
        running.remove(id);
        // The last task to finish prints "finished" alone and exits with 0; earlier ones print it
        // with their key.
        if (running.isEmpty())
            end(0, QStringLiteral("finished"));
        else
            say(label(id, QStringLiteral("finished")));
    });
    QObject::connect(events, &DownloadNotifier::downFailed, &app, [&](const QString &id, const QString &reason) {
        if (running.contains(id))
            end(1, label(id, QStringLiteral("failed: ") + reason));
    });
    // Low disk space ends the run whatever task caused it.
    QObject::connect(events, &DownloadNotifier::diskSpaceLow, &app,
                     [&] { end(1, QStringLiteral("failed: disk full")); });
    QObject::connect(events, &DownloadNotifier::downRefused, &app, [&](const QString &id) {
        if (running.contains(id))
            end(1, label(id, QStringLiteral("failed: refused")));
    });

    for (qsizetype i = 0; i < keys.size(); ++i) {
        // Provider and replay id are the same for every task in this run.
        if (!manager.AddDownTask(names[i], keys[i], urls[i], {}, {}, 0, 0, parser.value(provider).toInt(),
                                 parser.value(liveId).toStdString())) {
            say(label(keys[i], QStringLiteral("failed: not added")));
            // A task that can't be added ends the program at once with 1, without entering the
            // event loop.
            return 1;
        }
    }
    // Runs until end() calls app.exit.
    app.exec();
    manager.Shutdown();
    log::shutdown();
    // exitCode starts at 1, so leaving the loop without a successful end() reports failure.
    return exitCode;
}
