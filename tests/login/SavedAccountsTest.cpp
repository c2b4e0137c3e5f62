/*
 * Tests SavedAccounts, which keeps login accounts in an INI file and passes each account's
 * password, ticket, token and IM account to a secret store. Every test builds a SavedAccounts on a
 * path in its own temporary directory, with a FakeSecretStore that holds each request until the
 * test calls answerHeld. This lets a test check what is visible before the store answers and what
 * is visible after. The tests cover the order of loaded accounts, what the file holds and its
 * permissions, accounts whose password is not remembered, each kind of store reply, the slot
 * limit, a damaged slot count, removal and the relogin flag.
 */
#include "login/SavedAccounts.h"
#include "login/SecretStore.h"
#include "tests/login/FakeSecretStore.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>

#include <optional>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace kelo;

namespace {

// Every secret carries the name, so a test can tell whose secrets came back and can search the
// file text for them; rememberPwd defaults to true, so secrets are kept unless a test says
// otherwise.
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
    // Each test gets a fresh directory, so no INI file carries over between tests.
    QTemporaryDir dir;
    // The config subdirectory does not exist at first; fileText and the stat check only succeed if
    // saving creates it.
    QString ini() const { return dir.path() + "/config/kelo.ini"; }
    FakeSecretStore secrets;
    // With held set, the fake keeps each request unanswered until answerHeld, so the store's
    // replies arrive only at the points the test picks.
    void SetUp() override { secrets.held = true; } // no event loop here: the test answers the store's calls
    // The first saved account, with its secrets once the store has answered.
    SavedAccount first(const SavedAccounts &store)
    {
        // readSecrets only fills this through its callback, and the callback runs only after
        // answerHeld; if it never runs, an empty SavedAccount is returned and the field
        // comparisons fail.
        std::optional<SavedAccount> filled;
        store.readSecrets(store.load().first(), nullptr, [&filled](const SavedAccount &a) { filled = a; });
        secrets.answerHeld();
        return filled.value_or(SavedAccount());
    }
    QByteArray fileText() const
    {
        QFile f(ini());
        // A missing file gives empty text, so a contains check fails instead of throwing.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

} // namespace

// Trace: a, b and c take User_0, User_1 and User_2. Saving b again keeps User_1 and makes it
// current, so load gives b, then the highest remaining slot c, then a.
TEST_F(SavedAccountsTest, CurrentFirstThenHighestSlotDown)
{
    SavedAccounts store(ini(), &secrets);
    store.save(account("a"));
    store.save(account("b"));
    store.save(account("c"));
    store.save(account("b")); // same name keeps its slot and becomes current
    secrets.answerHeld();
    QStringList names;
    for (const SavedAccount &a : store.load())
        names << a.userName;
    EXPECT_EQ(names, QStringList({"b", "c", "a"}));
    // load returns names and flags only; secrets come only through readSecrets.
    EXPECT_TRUE(store.load().first().password.isEmpty()); // loading never waits for the store
    const SavedAccount b = first(store);
    EXPECT_EQ(b.section, "User_1");
    EXPECT_EQ(b.password, "pw-b");
    EXPECT_EQ(b.ticket, "TK-b");
    EXPECT_EQ(b.token, "tok-b");
    EXPECT_EQ(b.account, "im_b");
}

// The number is both the user name and the source of each secret, so a secret leaking into the
// file would show up by its text.
TEST_F(SavedAccountsTest, SecretsNeverInTheFile)
{
    SavedAccounts store(ini(), &secrets);
    store.save(account("13800000000", true, true));
    secrets.answerHeld();
    const QByteArray text = fileText();
    EXPECT_TRUE(text.contains("userName=13800000000"));
    // userPwd is written empty; either line ending is accepted.
    EXPECT_TRUE(text.contains("userPwd=\n") || text.contains("userPwd=\r\n"));
    for (const char *secret : {"pw-13800000000", "TK-13800000000", "tok-13800000000"})
        EXPECT_FALSE(text.contains(secret)) << secret;
    struct stat st {};
    ASSERT_EQ(::stat(ini().toLocal8Bit().constData(), &st), 0);
    // The 0777 mask keeps only the permission bits: the file must be readable and writable by its
    // owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // autoLogin is a plain flag kept in the file, so it loads without the store.
    EXPECT_TRUE(store.load().first().autoLogin);
}

TEST_F(SavedAccountsTest, NotRememberedKeepsNoSecrets)
{
    SavedAccounts store(ini(), &secrets);
    // The first save stores secrets. The second save of the same name turns remembering off, and
    // that must drop the stored secrets too, so entries ends up empty.
    store.save(account("x", true));
    store.save(account("x", false, true));
    secrets.answerHeld();
    const SavedAccount a = first(store);
    EXPECT_TRUE(a.password.isEmpty());
    EXPECT_TRUE(a.ticket.isEmpty());
    // The IM account counts as a secret here and is dropped along with the password.
    EXPECT_TRUE(a.account.isEmpty());
    EXPECT_FALSE(a.rememberPwd);
    EXPECT_TRUE(secrets.entries.isEmpty());
}

// The store's own prompt: answered late, cancelled, or no store on this desktop. The account is saved at
// once either way; its secrets only when the store took them.
TEST_F(SavedAccountsTest, SecretsFollowWhenTheStoreAnswers)
{
    // Only an Ok reply keeps the secrets; for Cancelled and Unavailable the account stays saved
    // without them.
    const struct
    {
        SecretReply::Status answer;
        bool kept;
    } cases[] = {{SecretReply::Status::Ok, true},
                 {SecretReply::Status::Cancelled, false},
                 {SecretReply::Status::Unavailable, false}};
    for (const auto &c : cases) {
        // The file and the fake's entries persist across loop rounds, so both are cleared before
        // each case.
        QFile::remove(ini());
        secrets.entries.clear();
        secrets.answer = c.answer;
        SavedAccounts store(ini(), &secrets);
        store.save(account("y", true, true));
        EXPECT_EQ(store.load().first().userName, "y"); // saved before the store answered
        // Exactly one request is waiting and nothing is stored until answerHeld runs it.
        EXPECT_EQ(secrets.heldCalls(), 1);
        EXPECT_TRUE(secrets.entries.isEmpty());
        secrets.answerHeld();
        // Entries are keyed by the INI file name and the section.
        EXPECT_EQ(secrets.entries.contains("kelo.ini/User_0"), c.kept);
        const SavedAccount a = first(store);
        EXPECT_EQ(a.userName, "y");
        EXPECT_EQ(a.password, c.kept ? "pw-y" : "");
        EXPECT_EQ(a.ticket, c.kept ? "TK-y" : "");
        EXPECT_FALSE(fileText().contains("pw-y"));
    }
}

// Trace: u0 to u29 fill User_0 to User_29. With every slot taken, newcomer overwrites User_0 and
// becomes current, and the count stays at 30.
TEST_F(SavedAccountsTest, FullSlotsOverwriteUserZero)
{
    SavedAccounts store(ini(), &secrets);
    for (int i = 0; i < 30; ++i)
        store.save(account(QString("u%1").arg(i)));
    store.save(account("newcomer"));
    secrets.answerHeld();
    QSettings file(ini(), QSettings::IniFormat);
    EXPECT_EQ(file.value("User_0/userName").toString(), "newcomer");
    EXPECT_EQ(file.value("Main/CurrentUser").toString(), "User_0");
    EXPECT_EQ(store.load().size(), 30);
}

// The file says how many slots there are: a huge number read from a damaged or hand-edited file must not make
// loading or saving walk every slot (the login window would hang), and sections outside the slots stay unread.
TEST_F(SavedAccountsTest, AHugeSlotCountReadsOnlyTheSectionsInTheFile)
{
    // A hand-written file: MaxUser is the largest int, CurrentUser is User_7, and there is a
    // far-off User_5000, a section named User_01 and a User_3 with an empty name.
    QDir().mkpath(dir.path() + "/config");
    QFile f(ini());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Main]\nMaxUser=2147483647\nCurrentUser=User_7\n[User_0]\nuserName=a\n[User_7]\nuserName=b\n"
            "[User_5000]\nuserName=c\n[User_01]\nuserName=odd\n[User_3]\nuserName=\n");
    f.close();
    SavedAccounts store(ini(), &secrets);
    QStringList names;
    for (const SavedAccount &a : store.load())
        names << a.userName;
    // The current account b comes first, then c, then a. Neither User_01 nor the empty-named
    // User_3 shows up.
    EXPECT_EQ(names, QStringList({"b", "c", "a"}));
    store.save(account("d"));
    // The new account lands in User_1, a slot the file has no section for.
    EXPECT_EQ(QSettings(ini(), QSettings::IniFormat).value("User_1/userName").toString(), "d");

    // With MaxUser cut to 2 only User_0 and User_1 count. The next load reads the file again,
    // which shows that load keeps no cache.
    QSettings(ini(), QSettings::IniFormat).setValue("Main/MaxUser", "2");
    names.clear();
    for (const SavedAccount &a : store.load())
        names << a.userName;
    // d is current in User_1, then comes a in User_0.
    EXPECT_EQ(names, QStringList({"d", "a"}));
}

TEST_F(SavedAccountsTest, RemoveDeletesTheSectionAndItsSecrets)
{
    SavedAccounts store(ini(), &secrets);
    int changes = 0;
    // changed is emitted once per save and once per remove that finds the name.
    QObject::connect(&store, &SavedAccounts::changed, [&changes] { ++changes; });
    store.save(account("a"));
    store.save(account("b"));
    EXPECT_EQ(changes, 2);
    // Removing an unknown name emits nothing.
    store.remove("nobody");
    EXPECT_EQ(changes, 2);
    store.remove("a");
    EXPECT_EQ(changes, 3);
    secrets.answerHeld();
    ASSERT_EQ(store.load().size(), 1);
    EXPECT_EQ(store.load().first().userName, "b");
    // Both the store entry and the file section for User_0 are gone.
    EXPECT_FALSE(secrets.entries.contains("kelo.ini/User_0"));
    EXPECT_FALSE(fileText().contains("[User_0]"));
}

TEST_F(SavedAccountsTest, ReloginSuppressesOneAutomaticSignIn)
{
    SavedAccounts store(ini(), &secrets);
    // takeRelogin reports the flag once and clears it; the file is left holding "0".
    EXPECT_FALSE(store.takeRelogin());
    store.setRelogin();
    EXPECT_TRUE(store.takeRelogin());
    EXPECT_FALSE(store.takeRelogin());
    QSettings file(ini(), QSettings::IniFormat);
    EXPECT_EQ(file.value("Main/isRelogin").toString(), "0");
}
