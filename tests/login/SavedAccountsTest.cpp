#include "login/SavedAccounts.h"
#include "login/SecretStore.h"
#include "tests/login/FakeSecretStore.h"

#include <QFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kelo;

namespace {

SavedAccount account(const QString &name, bool remember = true, bool autoLogin = false)
{
    SavedAccount a;
    a.userName = name;
    a.password = "pw-" + name;
    a.ticket = "TK-" + name;
    a.appKey = "app";
    a.account = "im_" + name;
    a.token = "tok-" + name;
    a.rememberPwd = remember;
    a.autoLogin = autoLogin;
    return a;
}

class SavedAccountsTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString ini() const { return dir.path() + "/config/kelo.ini"; }
    FakeSecretStore secrets;
    QByteArray fileText() const
    {
        QFile f(ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(SavedAccountsTest, CurrentFirstThenHighestSlotDown)
{
    SavedAccounts store(ini(), &secrets);
    store.save(account("a"));
    store.save(account("b"));
    store.save(account("c"));
    store.save(account("b")); // same name keeps its slot and becomes current
    QStringList names;
    for (const SavedAccount &a : store.load())
        names << a.userName;
    EXPECT_EQ(names, QStringList({"b", "c", "a"}));
    const SavedAccount first = store.load().first();
    EXPECT_EQ(first.section, "User_1");
    EXPECT_EQ(first.password, "pw-b");
    EXPECT_EQ(first.ticket, "TK-b");
    EXPECT_EQ(first.token, "tok-b");
    EXPECT_EQ(first.account, "im_b");
}

TEST_F(SavedAccountsTest, SecretsNeverInTheFile)
{
    SavedAccounts store(ini(), &secrets);
    store.save(account("13800000000", true, true));
    const QByteArray text = fileText();
    EXPECT_TRUE(text.contains("userName=13800000000"));
    EXPECT_TRUE(text.contains("userPwd=\n") || text.contains("userPwd=\r\n"));
    for (const char *secret : {"pw-13800000000", "TK-13800000000", "tok-13800000000"})
        EXPECT_FALSE(text.contains(secret)) << secret;
    struct stat st {};
    ASSERT_EQ(::stat(ini().toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(store.load().first().autoLogin);
}

TEST_F(SavedAccountsTest, NotRememberedKeepsNoSecrets)
{
    SavedAccounts store(ini(), &secrets);
    store.save(account("x", true));
    store.save(account("x", false, true));
    const SavedAccount a = store.load().first();
    EXPECT_TRUE(a.password.isEmpty());
    EXPECT_TRUE(a.ticket.isEmpty());
    EXPECT_TRUE(a.account.isEmpty());
    EXPECT_FALSE(a.rememberPwd);
    EXPECT_TRUE(secrets.entries.isEmpty());
}

TEST_F(SavedAccountsTest, WithoutASecretStoreNothingSecretIsKept)
{
    secrets.working = false;
    SavedAccounts store(ini(), &secrets);
    store.save(account("y"));
    const SavedAccount a = store.load().first();
    EXPECT_EQ(a.userName, "y");
    EXPECT_TRUE(a.password.isEmpty());
    EXPECT_TRUE(a.ticket.isEmpty());
    EXPECT_FALSE(fileText().contains("pw-y"));
}

TEST_F(SavedAccountsTest, FullSlotsOverwriteUserZero)
{
    SavedAccounts store(ini(), &secrets);
    for (int i = 0; i < 30; ++i)
        store.save(account(QString("u%1").arg(i)));
    store.save(account("newcomer"));
    QSettings file(ini(), QSettings::IniFormat);
    EXPECT_EQ(file.value("User_0/userName").toString(), "newcomer");
    EXPECT_EQ(file.value("Main/CurrentUser").toString(), "User_0");
    EXPECT_EQ(store.load().size(), 30);
}

TEST_F(SavedAccountsTest, RemoveDeletesTheSectionAndItsSecrets)
{
    SavedAccounts store(ini(), &secrets);
    int changes = 0;
    QObject::connect(&store, &SavedAccounts::changed, [&changes] { ++changes; });
    store.save(account("a"));
    store.save(account("b"));
    EXPECT_EQ(changes, 2);
    store.remove("nobody");
    EXPECT_EQ(changes, 2);
    store.remove("a");
    EXPECT_EQ(changes, 3);
    ASSERT_EQ(store.load().size(), 1);
    EXPECT_EQ(store.load().first().userName, "b");
    EXPECT_FALSE(secrets.entries.contains("kelo.ini/User_0"));
    EXPECT_FALSE(fileText().contains("[User_0]"));
}

TEST_F(SavedAccountsTest, ReloginSuppressesOneAutomaticSignIn)
{
    SavedAccounts store(ini(), &secrets);
    EXPECT_FALSE(store.takeRelogin());
    store.setRelogin();
    EXPECT_TRUE(store.takeRelogin());
    EXPECT_FALSE(store.takeRelogin());
    QSettings file(ini(), QSettings::IniFormat);
    EXPECT_EQ(file.value("Main/isRelogin").toString(), "0");
}
