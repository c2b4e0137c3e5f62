// The kelo executable refuses a deployment file it cannot use: it names the file and the reason on stderr and
// ends with a non-zero code before any window or request.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Result of one client run. The code stays -1 when runClient gave up waiting or the process did
// not exit normally, so a test can tell a refusal from a hang or a crash.
struct ClientRun
{
    int code = -1;
    QString err;
};

// Starts the built kelo binary from KELO_BINARY_DIR with KELO_HOME set to the given folder and the
// offscreen platform, so no display is needed. KELO_DATA_DIR is added only when dataDir is
// non-empty; otherwise any value already in the environment is passed on.
ClientRun runClient(const QStringList &arguments, const QString &home, const QString &dataDir = {})
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELO_HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (!dataDir.isEmpty())
        env.insert("KELO_DATA_DIR", dataDir);
    client.setProcessEnvironment(env);
    client.start(qEnvironmentVariable("KELO_BINARY_DIR") + "/app/kelo", arguments);
    // After 60 seconds the process is killed and waited for again before QProcess goes out of
    // scope. The default ClientRun then returns code -1 and an empty stderr.
    if (!client.waitForFinished(60000)) {
        client.kill();
        client.waitForFinished();
        return {};
    }
    // A crash exit is folded into -1 as well, because exitCode() means nothing after
    // QProcess::CrashExit.
    return {client.exitStatus() == QProcess::NormalExit ? client.exitCode() : -1,
            QString::fromLocal8Bit(client.readAllStandardError())};
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // ASSERT_TRUE inside a void helper returns only from writeFile. The test itself goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(DeployFile, AFileThatCannotServeEndsTheClientNamingIt)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QByteArray noise;
    // 73 is odd, so for i from 0 to 255 every byte value appears exactly once. That includes 0xFF,
    // which never occurs in UTF-8.
    for (int i = 0; i < 300; ++i)
        noise += char((i * 73 + 5) % 256);
    // A UTF-16LE byte-order mark, then each ASCII byte followed by a zero byte. The settings
    // inside are usable, so only the encoding can make the client refuse the file.
    QByteArray utf16("\xFF\xFE");
    for (const char c : QByteArray("[hosts]\nclientApi=http://127.0.0.1:9/NPcClient/\n"))
        utf16 += QByteArray(1, c) + '\0';
    writeFile(root + "/empty.ini", "");
    writeFile(root + "/noise.ini", noise);
    writeFile(root + "/utf16.ini", utf16);
    writeFile(root + "/other.ini", "[general]\nname=x\n");
    // A folder whose name ends in .ini, to reach the "is a folder" reason.
    QDir().mkdir(root + "/folder.ini");

    const struct
    {
        QString file;
        const char *why;
    } cases[] = {
        {root + "/empty.ini", "是空文件"},
        {root + "/noise.ini", "不是 UTF-8 文本"},
        {root + "/utf16.ini", "不是 UTF-8 文本"},
        {root + "/other.ini", "不含任何部署设置项"},
        {root + "/folder.ini", "是一个文件夹"},
        {root + "/missing.ini", "不存在"},
    };
    for (const auto &c : cases) {
        // Every case uses the same scratch home under the temporary directory. Only the --deploy
        // argument changes.
        const ClientRun run = runClient({"--deploy", c.file}, root + "/home");
        EXPECT_NE(run.code, 0) << c.file.toStdString();
        // Apart from being non-zero, the code must not be -1, which runClient uses for a time-out
        // or a crash.
        EXPECT_NE(run.code, -1) << c.file.toStdString() << ": still running or crashed";
        EXPECT_TRUE(run.err.contains(c.file)) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(c.why)) << run.err.toStdString();
    }

    // the installed file is held to the same rule
    const QString installed = root + "/share";
    QDir().mkpath(installed);
    writeFile(installed + "/kelo-deploy.ini", noise);
    // There is no --deploy here. The test expects the client to read kelo-deploy.ini from the
    // folder passed as KELO_DATA_DIR and to refuse it for the same reason.
    const ClientRun run = runClient({}, root + "/home", installed);
    // EXPECT_GT also rejects -1, so a hang or crash fails here too.
    EXPECT_GT(run.code, 0);
    EXPECT_TRUE(run.err.contains(installed + "/kelo-deploy.ini")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("不是 UTF-8 文本")) << run.err.toStdString();
}
