// Every file the client reads, replaced by bad bytes from disk: empty, random, a valid file cut short, a folder
// in its place, unreadable, text in another encoding. Each ends in a clear message or the documented fallback,
// never a crash, and a file the client cannot read is left as it was (or moved aside, never deleted).
#include "chat/Emoticons.h"
#include "controls/Picture.h"
#include "download/CDbManager.h"
#include "download/CRegeditManager.h"
#include "learning/video/VideoModel.h"
#include "login/SavedAccounts.h"
#include "platform/base/DeploySettings.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/im/MsgExtendStore.h"
#include "platform/im/MsgLogStore.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QStringConverter>

#include <cctype>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelo;

namespace {

// Each case is planted in place of every file kind in turn. Unreadable keeps the valid content and
// only takes away the read permission.
enum class Bad { Empty, Random, Truncated, Folder, Unreadable, OtherEncoding };

// The same text appears in failure messages and, once non-alphanumeric characters are dropped, in
// test names. For example, "random bytes" becomes "randombytes".
const char *nameOf(Bad bad)
{
    switch (bad) {
    case Bad::Empty: return "empty";
    case Bad::Random: return "random bytes";
    case Bad::Truncated: return "cut short";
    case Bad::Folder: return "a folder";
    case Bad::Unreadable: return "unreadable";
    case Bad::OtherEncoding: return "UTF-16 text";
    }
    return "";
}

QByteArray randomBytes(int size)
{
    // The generator is seeded from random_device on each call, so every run plants different bytes
    // and a failure may not repeat with the same input.
    std::mt19937 generator(std::random_device {}());
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(generator());
    return bytes;
}

// Puts the bad form of `valid` at `path`; false when the case cannot be made here.
bool plant(const QString &path, Bad bad, const QByteArray &valid)
{
    // Whatever an earlier case left at the path is cleared first, whether a file or a folder.
    // Without this, a Folder case followed by a file case could not open the path for writing.
    QFile::remove(path);
    QDir(path).removeRecursively();
    QDir().mkpath(QFileInfo(path).path());
    if (bad == Bad::Folder)
        return QDir().mkpath(path);
    QByteArray bytes;
    switch (bad) {
    case Bad::Empty: break;
    case Bad::Random: bytes = randomBytes(4096); break;
    // Keeps the first half of the file, rounded down. A valid file of 121 bytes leaves 60.
    case Bad::Truncated: bytes = valid.left(valid.size() / 2); break;
    case Bad::OtherEncoding: {
        // The output starts with a byte-order mark, and each ASCII character takes two bytes, one
        // of them zero.
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringConverter::Flag::WriteBom);
        bytes = utf16.encode(QString::fromUtf8(valid));
        break;
    }
    // This is reached only for Unreadable, which writes the valid bytes and then changes the mode
    // below.
    default: bytes = valid;
    }
    QFile file(path);
    // A short write counts as failure, so a case is never run on a file that holds fewer bytes
    // than planned.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    file.close();
    // Leaves only the owner's write permission, so the owner can no longer read the file.
    return bad != Bad::Unreadable || QFile::setPermissions(path, QFileDevice::WriteOwner);
}

// Returns an empty array when the file cannot be opened. Two unopenable states therefore compare
// equal, which lets an unreadable file count as unchanged.
QByteArray digestOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

// One file the client reads: where it lives, a valid example, and what reading a bad one must end in ("" when
// it ended as documented).
struct FileKind
{
    const char *name;
    std::function<QString()> path;
    std::function<QByteArray()> valid; // a good file of the kind
    // Returns "" when the outcome is the documented one, and otherwise a short description of what
    // went wrong.
    std::function<std::string(const QString &path, Bad bad)> read;
};

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lambda keeps only the pointer, which is valid because every caller passes a string literal.
std::function<QByteArray()> text(const char *content)
{
    return [content] { return QByteArray(content); };
}

// The database tells a user of a problem once per file: each case has a user of its own.
std::string g_dbUser = "diskinput";

// Removes any earlier file or folder at the database path, then has the manager create the
// database by saving one setting under g_dbUser. The user id is reset afterwards, and the result
// is the bytes left on disk at that path.
QByteArray validUserDatabase()
{
    const QString path = CDbManager::databaseFile(g_dbUser);
    QFile::remove(path);
    QDir(path).removeRecursively();
    CDbManager::instance().SetUserId(g_dbUser);
    CDbManager::instance().SaveWinHide(true);
    CDbManager::instance().SetUserId({});
    return bytesOf(path);
}

// The store is built at a scratch path, not the one under test, and only its bytes are returned
// for planting.
QByteArray validMessageLog()
{
    const QString path = Paths::home() + "/scratch-msglog.db";
    QFile::remove(path);
    im::MsgLogStore store;
    store.open(path.toStdString());
    im::ImMessage msg;
    msg.clientMsgId = "m1";
    msg.sessionId = "peer";
    msg.content = "hello";
    store.insert(msg);
    store.close();
    return bytesOf(path);
}

QByteArray validExtendStore()
{
    const QString path = Paths::home() + "/scratch-extend.db";
    QFile::remove(path);
    im::MsgExtendStore store;
    store.open(path.toStdString());
    store.saveLocalFile("m1", "/home/u/report.pdf");
    store.close();
    return bytesOf(path);
}

// An IM store (message log, extension store) of the kind `Store`: an empty file is taken as a new store; any
// other bad file is refused and left as it was.
template<typename Store>
std::string openStore(const QString &path, Bad bad)
{
    // The digest is taken before opening so that a refused store can be checked for being left
    // exactly as it was.
    const QByteArray before = digestOf(path);
    Store store;
    const bool opened = store.open(path.toStdString());
    store.close();
    // An empty file passes only when it opens. For every other bad form, opening at all is a
    // failure.
    if (bad == Bad::Empty)
        return opened ? "" : "an empty file is not taken as a new store";
    if (opened)
        return "opened";
    if (digestOf(path) != before)
        return "the file was changed";
    return {};
}

QString coverFolder() { return Paths::home() + "/data/"; }
const std::string kCoverUrl = "http://127.0.0.1/pic/cover/1.png";

// Encodes a 64×64 red image as PNG in memory, so the picture kinds have a valid file without
// touching the disk.
QByteArray validPicture()
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

std::vector<FileKind> fileKinds()
{
    return {
        {"deployment settings", [] { return Paths::home() + "/config/kelo-deploy.ini"; },
         text("[hosts]\nclientApi=http://127.0.0.1:8080/NPcClient/\nsignOn=http://127.0.0.1:8080/sso/\n"),
         [](const QString &path, Bad bad) -> std::string {
             const QString problem = DeploySettings::problemWith(path);
             // a file cut short may still be a deployment file; anything else is refused with the file named
             if (bad != Bad::Truncated && !problem.contains(path))
                 return "no message naming the file: [" + problem.toStdString() + "]";
             return {};
         }},
        {"log settings", [] { return Paths::logConfFile(); },
         text("[global]\ndefault_loglevel=6\nmax_files=3\n"),
         [](const QString &path, Bad bad) -> std::string {
             // Outside the Truncated case, the values must be exactly the fallback: the folder
             // passed here, 10 files and severity 2.
             const log::Config config = log::readConfig(path, "/default/Log/");
             if (bad == Bad::Truncated)
                 return {};
             if (config.folder != "/default/Log/" || config.maxFiles != 10 || config.maxSeverity != 2)
                 return "not the defaults";
             return {};
         }},
        {"kelo.ini", [] { return Paths::keloIniFile(); },
         text("[Main]\nCurrentUser=User_0\n[User_0]\nuserName=13800000001\nisRememberPwd=1\n"),
         [](const QString &path, Bad) -> std::string {
             // The file is read through SavedAccounts. No account may come back without a name,
             // and loading must leave the bytes unchanged.
             const QByteArray before = digestOf(path);
             const QList<SavedAccount> accounts = SavedAccounts(path, nullptr).load();
             for (const SavedAccount &a : accounts) {
                 if (a.userName.isEmpty())
                     return "an account without a name";
             }
             if (digestOf(path) != before)
                 return "reading changed the file";
             return {};
         }},
        {"user_data.db", [] { return CDbManager::databaseFile(g_dbUser); }, validUserDatabase,
         [](const QString &path, Bad bad) -> std::string {
             const QByteArray before = digestOf(path);
             CDbManager &db = CDbManager::instance();
             db.SetUserId(g_dbUser);
             // The manager is pointed at the case's user only for this check and reset afterwards,
             // so later kinds do not find it open.
             const CDbManager::OpenProblem problem = db.checkOpen();
             db.SetUserId({});
             using Kind = CDbManager::OpenProblem::Kind;
             if (bad == Bad::Empty)
                 return problem.kind == Kind::None ? "" : "an empty file is not taken as a new database";
             if (problem.kind == Kind::None)
                 return "no problem reported";
             // A damaged file must have been moved aside with its exact original bytes. An empty
             // movedTo gives an empty digest, which differs from any readable original.
             if (problem.kind == Kind::Damaged && digestOf(problem.movedTo) != before)
                 return "the damaged file was not kept aside";
             if (problem.kind == Kind::Unreadable && digestOf(path) != before)
                 return "the unreadable file was changed";
             return {};
         }},
        {"IM message log", [] { return Paths::home() + "/data/msglog.db"; }, validMessageLog,
         openStore<im::MsgLogStore>},
        {"IM extension store", [] { return Paths::home() + "/data/msg_extend.db"; }, validExtendStore,
         openStore<im::MsgExtendStore>},
        {"download folder store", [] { return Paths::configDir() + "registry.conf"; },
         text("[General]\nKeloDownLoad=/home/u/\xe4\xb8\x8b\xe8\xbd\xbd/\n"),
         [](const QString &path, Bad bad) -> std::string {
             // The value is read from the download folder store, which must not be rewritten by
             // the read. An empty value means downloads fall back to the default folder.
             const QByteArray before = digestOf(path);
             const std::string folder = CRegeditManager::GetRegDownLoadValue();
             if (digestOf(path) != before)
                 return "reading changed the file";
             // no folder sends downloads to the default one; a file cut short may still name the folder whole
             if (!folder.empty() && (bad != Bad::Truncated || folder != "/home/u/\xe4\xb8\x8b\xe8\xbd\xbd/"))
                 return "a folder read from a bad file: [" + folder + "]";
             return {};
         }},
        {"emoticon catalogue", [] { return Paths::home() + "/emoji.xml"; },
         text("<Emoticons><Catalog Title=\"face\"><Emoticon ID=\"1\" Tag=\"[微笑]\" File=\"smile.png\"/>"
              "<Emoticon ID=\"2\" Tag=\"[大笑]\" File=\"laugh.png\"/></Catalog></Emoticons>"),
         [](const QString &path, Bad bad) -> std::string {
             // A cut-short file or UTF-16 text may still yield emoticons, but each one must have
             // both a tag and a file. Every other bad form must yield none.
             const auto emoticons = chat::Emoticons::load(path, ":/face/");
             if (bad != Bad::Truncated && bad != Bad::OtherEncoding && !emoticons.empty())
                 return "emoticons read from a bad file";
             for (const auto &e : emoticons) {
                 if (e.tag.isEmpty() || e.file.isEmpty())
                     return "a half-read emoticon";
             }
             return {};
         }},
        {"avatar cache", [] { return Paths::home() + "/data/res/0123456789abcdef0123456789abcdef"; }, validPicture,
         [](const QString &path, Bad) -> std::string {
             // Every bad form here must give a null image, with no partial picture.
             return controls::loadLocalImage(path).isNull() ? "" : "a picture from a bad file";
         }},
        {"cover cache", [] { return learning::coverCachePath(coverFolder(), kCoverUrl); }, validPicture,
         [](const QString &, Bad) -> std::string {
             // the tile keeps the default picture and fetches the cover again
             return learning::cachedCover(coverFolder(), kCoverUrl).isEmpty() ? "" : "a bad file shown as the cover";
         }},
    };
}

// Root reads every file whatever its mode: an unreadable file is read by a child that has become "nobody".
std::string readAsOtherUser(const FileKind &kind, const QString &path, Bad bad)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // The group is dropped before the user, because after setuid the process no longer has the
        // right to change its group. If either call fails, the outcome is a failure text rather
        // than a read done as root.
        std::string outcome = ::setgid(65534) == 0 && ::setuid(65534) == 0 ? kind.read(path, bad) : "cannot drop root";
        // The child exits with 0 only when the whole outcome reached the pipe. An empty outcome
        // writes nothing and still counts as a full write.
        const ssize_t written = ::write(fds[1], outcome.data(), outcome.size());
        ::_exit(written == ssize_t(outcome.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string outcome;
    char chunk[512];
    // Reads until end of file, which comes when the child's end of the pipe closes at its exit.
    for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
        outcome.append(chunk, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Only an end by signal is reported as a crash. A child that exits with 1 after a short write
    // still returns whatever text arrived.
    if (!WIFEXITED(status))
        return "the reader crashed";
    return outcome;
}

} // namespace

class DiskInput : public ::testing::TestWithParam<Bad>
{
};

TEST_P(DiskInput, EndsInAMessageOrTheFallback)
{
    const Bad bad = GetParam();
    // Each case gets its own database user, so the once-per-file problem report is not used up by
    // an earlier case. For example, Random becomes "diskinput1".
    g_dbUser = "diskinput" + std::to_string(int(bad));
    for (const FileKind &kind : fileKinds()) {
        const QString path = kind.path();
        const QByteArray valid = kind.valid();
        ASSERT_FALSE(valid.isEmpty()) << kind.name;
        // A valid file containing a zero byte counts as binary and is skipped for the UTF-16 case.
        if (bad == Bad::OtherEncoding && valid.contains('\0'))
            continue; // a binary file has no text encoding
        ASSERT_TRUE(plant(path, bad, valid)) << kind.name << ", " << nameOf(bad);
        // Root reads files whatever their mode, so an unreadable file read as root would not test
        // the unreadable path. In that case only, the read is done in a child process.
        const bool asRoot = bad == Bad::Unreadable && ::geteuid() == 0;
        EXPECT_EQ(asRoot ? readAsOtherUser(kind, path, bad) : kind.read(path, bad), "") << kind.name << ", " << nameOf(bad);
        // Gives the owner read and write back, so later kinds and later runs find an ordinary file
        // at the path.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// One instance of the test runs for each bad form. The name generator turns each display name into
// an identifier that gtest accepts.
INSTANTIATE_TEST_SUITE_P(AllCases, DiskInput,
                         ::testing::Values(Bad::Empty, Bad::Random, Bad::Truncated, Bad::Folder, Bad::Unreadable,
                                           Bad::OtherEncoding),
                         [](const auto &info) {
                             std::string name = nameOf(info.param);
                             // Characters are cast to unsigned char before isalnum, because
                             // passing a negative char to isalnum is undefined.
                             std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
                             return name;
                         });
