// The client's secret store against a real Secret Service: a gnome-keyring of the test's own, in a D-Bus session
// of its own (main() starts both, with the keyring created and unlocked, and runs the tests inside).
#include "login/SecretStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <optional>
#include <unistd.h>

using namespace kelo;

namespace {

const char *const kSessionMark = "KELO_KEYRING_SESSION";

} // namespace

class KeychainStoreTest : public QObject
{
    Q_OBJECT
    DesktopSecretStore m_store {QStringLiteral("kelo-test")}; // through the plugin, as the client does

    // Starts one call and waits for its answer (a store without a prompt answers quickly).
    template<typename Start>
    SecretReply answer(Start start)
    {
        std::optional<SecretReply> reply;
        QObject context;
        start(&context, [&reply](const SecretReply &r) { reply = r; });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(reply.has_value(), 30000); }();
        return reply.value_or(SecretReply());
    }

private slots:
    void writeReadRemove()
    {
        const QString key = QStringLiteral("kelo.ini/User_0");
        QCOMPARE(answer([&](QObject *c, SecretCallback done) { m_store.read(key, c, done); }).status,
                 SecretReply::Status::NotFound);
        QVERIFY(answer([&](QObject *c, SecretCallback done) { m_store.write(key, QStringLiteral("{\"userPwd\":\"p\"}"), c, done); })
                    .ok());
        const SecretReply read = answer([&](QObject *c, SecretCallback done) { m_store.read(key, c, done); });
        QVERIFY(read.ok());
        QCOMPARE(read.value, QStringLiteral("{\"userPwd\":\"p\"}"));
        QVERIFY(answer([&](QObject *c, SecretCallback done) { m_store.remove(key, c, done); }).ok());
        QCOMPARE(answer([&](QObject *c, SecretCallback done) { m_store.read(key, c, done); }).status,
                 SecretReply::Status::NotFound);
    }

    // The caller may be gone before the store answers (a window closed during the keyring's prompt): the job
    // still runs to its end, and the answer is dropped instead of reaching the caller.
    void aCallerGoneBeforeTheAnswerIsNotCalled()
    {
        const QString key = QStringLiteral("kelo.ini/User_1");
        bool called = false;
        auto *caller = new QObject;
        m_store.write(key, QStringLiteral("late"), caller, [&called](const SecretReply &) { called = true; });
        delete caller;
        const SecretReply read = answer([&](QObject *c, SecretCallback done) { m_store.read(key, c, done); });
        QVERIFY(read.ok());
        QCOMPARE(read.value, QStringLiteral("late"));
        QVERIFY(!called);
    }
};

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet(kSessionMark)) {
        // a D-Bus session and an unlocked keyring of our own, in the test's home
        const QString home = qEnvironmentVariable("KELO_HOME", QDir::tempPath() + QStringLiteral("/kelo-keychain-test"));
        QDir(home + QStringLiteral("/keyring-run")).removeRecursively();
        QDir(home + QStringLiteral("/keyring-data")).removeRecursively();
        QDir().mkpath(home + QStringLiteral("/keyring-run"));
        QFile::setPermissions(home + QStringLiteral("/keyring-run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", (home + QStringLiteral("/keyring-run")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/keyring-data")).toLocal8Bit());
        qputenv(kSessionMark, "1");
        const QByteArray script = "printf test-keyring | gnome-keyring-daemon --unlock --components=secrets >/dev/null "
                                  "&& exec \"$0\" \"$@\"";
        std::vector<char *> args {const_cast<char *>("dbus-run-session"), const_cast<char *>("--"),
                                  const_cast<char *>("sh"), const_cast<char *>("-c"), const_cast<char *>(script.constData())};
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("dbus-run-session", args.data());
        perror("dbus-run-session");
        return 1;
    }
    QCoreApplication app(argc, argv);
    KeychainStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "KeychainStoreTest.moc"
