#include "platform/base/Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

using namespace kelo::log;

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 localMsecs(int y, int mo, int d, int h, int mi, int s, int ms)
{
    std::tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return qint64(std::mktime(&tm)) * 1000 + ms;
}

class LogFile : public ::testing::Test
{
protected:
    void TearDown() override { shutdown(); }
    QTemporaryDir dir;
    QString folder() const { return dir.path() + "/Log/"; }
};

} // namespace

TEST(LogFormat, LineMatchesTheFileFormat)
{
    const std::string line = formatLine(localMsecs(2024, 3, 5, 8, 9, 10, 42), Severity::Debug, 5512,
                                        "CLoginWnd_UI::NimLogin", 1187, "appKey:[abc]");
    EXPECT_EQ(line, "2024-03-05 08:09:10.042[ DEBUG] [5512] [CLoginWnd_UI::NimLogin@1187] - appKey:[abc]\r\n");
    EXPECT_EQ(formatLine(0, Severity::Warning, 1, "f", 2, "").substr(23, 8), "[ WARN ]");
    EXPECT_EQ(formatLine(0, Severity::Verbose, 1, "f", 2, "").substr(23, 8), "[ VERB ]");
}

TEST(LogFormat, FunctionNameIsClassAndMethod)
{
    const struct
    {
        const char *pretty;
        const char *name;
    } cases[] = {
        {"void CLoginWnd_UI::NimLogin(int)", "CLoginWnd_UI::NimLogin"},
        {"static kelo::CUserManager& kelo::CUserManager::instance()", "CUserManager::instance"},
        {"int main(int, char**)", "main"},
        {"CLoginWnd_UI::NimLogin(int)::<lambda(bool, int)>", "CLoginWnd_UI::NimLogin"},
        {"void kelo::{anonymous}::helper()", "{anonymous}::helper"},
        {"std::vector<int> kelo::Foo<std::pair<int, int> >::bar(const std::string&) const", "Foo::bar"},
        {"bool kelo::Foo::operator()(int)", "Foo::operator()"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(functionName(c.pretty), c.name) << c.pretty;
}

TEST(LogRedaction, SecretsNeverReachALine)
{
    const struct
    {
        std::string in;
        std::string out;
    } cases[] = {
        {"url:[https://h/uc/pc-op-web?tc=T123&ud=9&rl=x]", "url:[https://h/uc/pc-op-web?tc=***&ud=9&rl=x]"},
        {"body:[account=13800000000&p=se%2Bcret&signature=ab]", "body:[account=13800000000&p=***&signature=ab]"},
        {"ticket=abc", "ticket=***"},
        {"reply:[{\"status\":\"200\",\"ticket\":\"TK-1\",\"data\":{\"token\" : \"tok\"}}]",
         "reply:[{\"status\":\"200\",\"ticket\":\"***\",\"data\":{\"token\" : \"***\"}}]"},
        {"msg:[{\"content\":\"{\\\"res\\\":\\\"logout\\\",\\\"logoutTicket\\\":\\\"LT9\\\"}\"}]",
         "msg:[{\"content\":\"{\\\"res\\\":\\\"logout\\\",\\\"logoutTicket\\\":\\\"***\\\"}\"}]"},
        {"sp=1&app=2&top=3", "sp=1&app=2&top=3"},
        {"password page opened", "password page opened"},
        {"tokens:[5]", "tokens:[5]"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(redacted(c.in), c.out) << c.in;
}

TEST(LogConfig, DefaultsWithoutTheSettingsFile)
{
    const Config c = readConfig("/nonexistent/KeloLogConf.ini", "/x/Log/");
    EXPECT_EQ(c.maxSeverity, 2);
    EXPECT_EQ(c.folder, "/x/Log/");
    EXPECT_EQ(c.maxFileSizeMb, 20);
    EXPECT_EQ(c.maxFiles, 10);
}

TEST_F(LogFile, SettingsFileIsRead)
{
    const QString ini = dir.path() + "/KeloLogConf.ini";
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[global]\ndefault_loglevel=6\nuse_custom_logdir=1\nlogdir=" + dir.path().toUtf8()
            + "/custom\nmaxFileSize=1\nmaxFiles=3\n");
    f.close();
    const Config c = readConfig(ini, "/default/");
    EXPECT_EQ(c.maxSeverity, 6);
    EXPECT_EQ(c.folder, dir.path() + "/custom/");
    EXPECT_EQ(c.maxFileSizeMb, 1);
    EXPECT_EQ(c.maxFiles, 3);
}

TEST_F(LogFile, OnlyFatalAndErrorByDefaultWithHeader)
{
    ASSERT_TRUE(init(readConfig("/nonexistent.ini", folder())));
    KLOG_ERROR << "an error " << 7;
    KLOG_WARN << "a warning";
    KLOG_DEBUG << "a debug line";
    KLOG_FATAL << "fatal";
    flush();
    const QByteArray text = readAll(folder() + "KeloClientChat.log");
    ASSERT_TRUE(text.startsWith("\xEF\xBB\xBF\r\n\r\n\t\t-------------------------Log Start-------------------------\r\n\r\n"));
    EXPECT_TRUE(text.contains("[ ERROR] ["));
    EXPECT_TRUE(text.contains("[LogFile_OnlyFatalAndErrorByDefaultWithHeader_Test::TestBody@"));
    EXPECT_TRUE(text.contains("] - an error 7\r\n"));
    EXPECT_TRUE(text.contains("[ FATAL]"));
    EXPECT_FALSE(text.contains("a warning"));
    EXPECT_FALSE(text.contains("a debug line"));
    EXPECT_EQ(text.count("Log Start"), 1);

    // reopening a file that has lines adds no second header
    shutdown();
    ASSERT_TRUE(init(readConfig("/nonexistent.ini", folder())));
    KLOG_ERROR << "again";
    flush();
    EXPECT_EQ(readAll(folder() + "KeloClientChat.log").count("Log Start"), 1);
}

TEST_F(LogFile, SeverityIsTestedBeforeTheLineIsBuilt)
{
    ASSERT_TRUE(init(Config {3, folder(), 20, 10}));
    int built = 0;
    auto expensive = [&] {
        ++built;
        return std::string("x");
    };
    KLOG_DEBUG << expensive();
    KLOG_WARN << expensive();
    EXPECT_EQ(built, 1);
}

TEST_F(LogFile, RollsOverIntoNumberedFiles)
{
    ASSERT_TRUE(init(Config {6, folder(), 1, 3}));
    const std::string chunk(1000, 'a');
    for (int i = 0; i < 4000; ++i)
        KLOG_VERB << chunk;
    flush();
    const QStringList files = QDir(folder()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, QStringList({"KeloClientChat.1.log", "KeloClientChat.2.log", "KeloClientChat.log"}));
    EXPECT_LE(QFileInfo(folder() + "KeloClientChat.1.log").size(), 1048576 + 2000);
    EXPECT_TRUE(readAll(folder() + "KeloClientChat.log").startsWith("\xEF\xBB\xBF\r\n\r\n\t\t---"));
}
