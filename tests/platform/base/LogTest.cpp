/*
 * Tests the kelo::log logger from formatting to files: formatLine builds each line, functionName
 * shortens compiler function names, redacted masks credential values, readConfig turns the
 * settings file into a Config, and init, the KLOG_ macros, flush and shutdown write, filter and
 * roll the log file. File tests run in a temporary folder and close the logger after each test.
 */
#include "platform/base/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>

using namespace kelo::log;

namespace {

// Gives an empty array when the file cannot be opened, so a missing log shows as empty text.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Milliseconds since the epoch for a local wall-clock time, so the formatted line shows those
// digits whatever the machine's time zone.
qint64 localMsecs(int y, int mo, int d, int h, int mi, int s, int ms)
{
    std::tm tm {};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 lets mktime decide whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    return qint64(std::mktime(&tm)) * 1000 + ms;
}

class LogFile : public ::testing::Test
{
protected:
    // Shutting down before the temporary folder is removed closes the log file and keeps one
    // test's logger from writing into the next.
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
    // The timestamp takes 23 characters, so the severity tag starts at 23 and is 8 wide, padded to
    // the width of "[ DEBUG]".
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
    // The result keeps only the last scope and the name: return type, the kelo namespace, template
    // arguments, parameters, const and lambda suffixes are dropped.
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
    // A value ends at the next &, closing bracket or quote and becomes ***; JSON keys are matched
    // with spaces around the colon and inside escaped quotes too.
    for (const auto &c : cases)
        EXPECT_EQ(redacted(c.in), c.out) << c.in;
}

// One logged line of each request the client sends or receives, as the request helpers and the transfer
// tool write them: no ticket, token or session id survives, everything else does.
TEST(LogRedaction, EveryRequestKindsLineHidesItsCredentials)
{
    const struct
    {
        const char *kind;
        std::string in;
        std::string out;
    } cases[] = {
        {"password sign-in", "url:[https://h/sso/pc/pc-lg] body:[m=138&p=pw%21&source=pc&signature=ab12]",
         "url:[https://h/sso/pc/pc-lg] body:[m=138&p=***&source=pc&signature=ab12]"},
        {"sign-in reply asking for a code", R"(reply:[{"status":"301","sessionId":"S-77","msg":"x"}])",
         R"(reply:[{"status":"301","sessionId":"***","msg":"x"}])"},
        {"code request", "body:[sessionId=S-77&signature=ab]", "body:[sessionId=***&signature=ab]"},
        {"code sign-in", "body:[sessionId=S-77&smsCode=123456&source=pc]",
         "body:[sessionId=***&smsCode=123456&source=pc]"},
        {"binding code", "body:[ticket=VT-5&signature=ab]", "body:[ticket=***&signature=ab]"},
        {"binding", "body:[ticket=VT-5&sessionId=S-77&smsCode=1]", "body:[ticket=***&sessionId=***&smsCode=1]"},
        {"QR code reply", R"(reply:[{"status":200,"ticket":"QR-9","returnUrl":"http://h/sso/pc-thr/qrcode"}])",
         R"(reply:[{"status":200,"ticket":"***","returnUrl":"http://h/sso/pc-thr/qrcode"}])"},
        {"QR picture", "url:[http://h/sso/pc-thr/qrcode?tk=QR-9&width=200&signature=cd]",
         "url:[http://h/sso/pc-thr/qrcode?tk=***&width=200&signature=cd]"},
        {"QR picture failed", "curl:[Timeout was reached] url:[http://h/sso/pc-thr/qrcode?width=200&tk=QR-9]",
         "curl:[Timeout was reached] url:[http://h/sso/pc-thr/qrcode?width=200&tk=***]"},
        {"QR scan page", R"(reply:[{"tk":"QR-9"}])", R"(reply:[{"tk":"***"}])"},
        {"QR poll", "body:[ticket=QR-9&source=pc]", "body:[ticket=***&source=pc]"},
        {"QR poll reply", R"(reply:[{"status":200,"ticket":"T-1","data":{"token":"IM-2","accid":"a"}}])",
         R"(reply:[{"status":200,"ticket":"***","data":{"token":"***","accid":"a"}}])"},
        {"configuration", "url:[https://h/NPcClient/getConfig?ticket=T-1]",
         "url:[https://h/NPcClient/getConfig?ticket=***]"},
        {"page opener", "url:[https://h/uc/pc-op-web?tc=T-1&ud=10001&rl=https%3A%2F%2Fw%2F&signature=ef]",
         "url:[https://h/uc/pc-op-web?tc=***&ud=10001&rl=https%3A%2F%2Fw%2F&signature=ef]"},
        {"signed out elsewhere", R"(msg:[{"res":"logout","logoutTicket":"LT-3"}])",
         R"(msg:[{"res":"logout","logoutTicket":"***"}])"},
        {"no credential", "url:[https://h/NPcClient/course/list?userId=1&tks=2&stk=3]",
         "url:[https://h/NPcClient/course/list?userId=1&tks=2&stk=3]"},
    };
    // Signatures, account numbers and SMS codes stay readable, and keys that merely contain a
    // masked one, such as tks and stk beside tk, are left alone.
    for (const auto &c : cases)
        EXPECT_EQ(redacted(c.in), c.out) << c.kind;
}

TEST(LogConfig, DefaultsWithoutTheSettingsFile)
{
    // A missing settings file is not an error: each field takes its default, and the folder is the
    // one passed in.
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
    // The configured logdir gets a trailing slash added.
    EXPECT_EQ(c.folder, dir.path() + "/custom/");
    EXPECT_EQ(c.maxFileSizeMb, 1);
    EXPECT_EQ(c.maxFiles, 3);
}

// Settings that would turn logging off, or send it somewhere unexpected, are corrected and the log says so in
// one line, whatever the configured severity.
TEST_F(LogFile, UnusableSettingsAreCorrectedAndSaidSo)
{
    const QString root = dir.path();
    QFile plainFile(root + "/plain");
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    plainFile.close();
    // root, a slash and 400 - root.size() - 1 letters make a path of exactly 400 characters, past
    // the 259 limit that the note names.
    const QString longDir = root + "/" + QString(400 - root.size() - 1, 'd');
    const struct
    {
        const char *what;
        QString settings;
        QString expectedFolder;
        qint64 sizeMb;
        int files;
        const char *note;
    } cases[] = {
        {"huge file size", "maxFileSize=17592186044416\nlogdir=" + root + "/custom", root + "/custom/", kMaxFileSizeMb,
         10, "maxFileSize 17592186044416 is out of range, using 1024"},
        {"huge file count", "maxFiles=2147483647\nlogdir=" + root + "/custom", root + "/custom/", 20, kMaxFiles,
         "maxFiles 2147483647 is out of range, using 100"},
        {"no files", "maxFiles=0\nlogdir=" + root + "/custom", root + "/custom/", 20, 1,
         "maxFiles 0 is out of range, using 1"},
        {"folder is a file", "logdir=" + root + "/plain", folder(), 20, 10, "cannot hold the log, using"},
        {"folder under a file", "logdir=" + root + "/plain/sub", folder(), 20, 10, "cannot hold the log, using"},
        {"folder too long", "logdir=" + longDir, folder(), 20, 10, "logdir is longer than 259 characters"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString ini = root + "/KeloLogConf.ini";
        // Each case starts with no settings file and neither log folder, so a file left over from
        // the case before cannot satisfy the checks.
        QFile::remove(ini);
        QDir(folder()).removeRecursively();
        QDir(root + "/custom").removeRecursively();
        QFile f(ini);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[global]\ndefault_loglevel=2\nuse_custom_logdir=1\n" + c.settings.toUtf8() + "\n");
        f.close();

        const Config config = readConfig(ini, folder());
        EXPECT_EQ(config.maxFileSizeMb, c.sizeMb);
        EXPECT_EQ(config.maxFiles, c.files);
        ASSERT_TRUE(init(config));
        KLOG_ERROR << "still logging";
        flush();
        // expectedFolder is where logging actually went: the configured folder when it is usable,
        // otherwise the default one.
        const QByteArray text = readAll(c.expectedFolder + "KeloClientChat.log");
        EXPECT_TRUE(text.contains("still logging"));
        // Exactly one note line, even at the low severity 2 used by every case.
        EXPECT_EQ(text.count("log settings: "), 1) << text.toStdString();
        EXPECT_TRUE(text.contains(c.note)) << text.toStdString();
        shutdown();
    }
    // Cutting the long path to 259 characters must not have made a folder of that name.
    EXPECT_FALSE(QFileInfo::exists(longDir.left(259))) << "the long folder was cut into another one";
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
    // The file opens with the header bytes and the Log Start banner, before any logged line.
    ASSERT_TRUE(text.startsWith("\xEF\xBB\xBF\r\n\r\n\t\t-------------------------Log Start-------------------------\r\n\r\n"));
    EXPECT_TRUE(text.contains("[ ERROR] ["));
    // The function part comes from the test body that gtest generates for this test.
    EXPECT_TRUE(text.contains("[LogFile_OnlyFatalAndErrorByDefaultWithHeader_Test::TestBody@"));
    EXPECT_TRUE(text.contains("] - an error 7\r\n"));
    EXPECT_TRUE(text.contains("[ FATAL]"));
    EXPECT_FALSE(text.contains("a warning"));
    EXPECT_FALSE(text.contains("a debug line"));
    EXPECT_EQ(text.count("Log Start"), 1);

    // reopening a file that has lines adds no second header
    shutdown();
    // A second init on the same non-empty file appends without a new banner.
    ASSERT_TRUE(init(readConfig("/nonexistent.ini", folder())));
    KLOG_ERROR << "again";
    flush();
    EXPECT_EQ(readAll(folder() + "KeloClientChat.log").count("Log Start"), 1);
}

TEST_F(LogFile, SeverityIsTestedBeforeTheLineIsBuilt)
{
    // The fields are maxSeverity, folder, maxFileSizeMb and maxFiles; at 3 a warning passes and a
    // debug line does not.
    ASSERT_TRUE(init(Config {3, folder(), 20, 10}));
    int built = 0;
    auto expensive = [&] {
        ++built;
        return std::string("x");
    };
    KLOG_DEBUG << expensive();
    KLOG_WARN << expensive();
    // One call proves that the filtered debug line never evaluated its stream operands.
    EXPECT_EQ(built, 1);
}

TEST_F(LogFile, RollsOverIntoNumberedFiles)
{
    // 1 MB files, at most 3 of them, at severity 6 so that verbose lines are written.
    ASSERT_TRUE(init(Config {6, folder(), 1, 3}));
    const std::string chunk(1000, 'a');
    // 4000 lines of 1000 characters come to about 3.8 MiB, more than three 1 MiB files hold, so
    // the log has to roll and only three files may remain.
    for (int i = 0; i < 4000; ++i)
        KLOG_VERB << chunk;
    flush();
    const QStringList files = QDir(folder()).entryList(QDir::Files, QDir::Name);
    // Sorted by name, the .1 and .2 files come before KeloClientChat.log because digits sort
    // before 'l'.
    EXPECT_EQ(files, QStringList({"KeloClientChat.1.log", "KeloClientChat.2.log", "KeloClientChat.log"}));
    // Lets a full file run past 1048576 bytes by up to 2000 bytes, about two of these lines.
    EXPECT_LE(QFileInfo(folder() + "KeloClientChat.1.log").size(), 1048576 + 2000);
    // The current file starts again with a header after each roll.
    EXPECT_TRUE(readAll(folder() + "KeloClientChat.log").startsWith("\xEF\xBB\xBF\r\n\r\n\t\t---"));
}
