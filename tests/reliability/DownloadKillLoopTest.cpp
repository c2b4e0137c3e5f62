// kill -9 of a running download at random points of the file, again and again against the reference service
// on loopback, then one run to the end: the file must be byte-identical to the served one, and no killed run
// may leave a file under the final name.
#include "platform/base/Paths.h"
#include "tests/support/ClientHome.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace kelo;

namespace {

constexpr int kKills = 50;

// A child process with its standard output on a pipe, read line by line.
class Child
{
public:
    explicit Child(std::vector<std::string> arguments)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<char *> argv;
            for (std::string &a : arguments)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        m_out = fds[0];
    }
    ~Child()
    {
        kill();
        if (m_out >= 0)
            ::close(m_out);
    }
    // The next line without its end; false when the output ended or nothing came for `timeoutMs`.
    bool readLine(std::string &line, int timeoutMs = 60000)
    {
        for (;;) {
            const auto end = m_buffer.find('\n');
            if (end != std::string::npos) {
                line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                return true;
            }
            pollfd p {m_out, POLLIN, 0};
            char chunk[4096];
            if (::poll(&p, 1, timeoutMs) <= 0)
                return false;
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, size_t(n));
        }
    }
    // True when SIGKILL ended it.
    bool kill()
    {
        if (m_pid <= 0)
            return false;
        ::kill(m_pid, SIGKILL);
        return wait() == -SIGKILL;
    }
    // The exit code, or minus the signal.
    int wait()
    {
        int status = 0;
        if (m_pid <= 0 || ::waitpid(m_pid, &status, 0) != m_pid)
            return -1000;
        m_pid = 0;
        return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
    }

private:
    pid_t m_pid = 0;
    int m_out = -1;
    std::string m_buffer;
};

// The body of a GET of `path` from the devserver at `base`, or of a POST of `json` when there is one.
QByteArray http(const QString &base, const std::string &path, const std::string &json = {})
{
    const QUrl url(base);
    httplib::Client client(url.host().toStdString(), url.port());
    const auto res = json.empty() ? client.Get(path) : client.Post(path, json, "application/json");
    return res && res->status == 200 ? QByteArray::fromStdString(res->body) : QByteArray();
}

QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result().toHex();
}

} // namespace

TEST(DownloadKillLoop, ResumesToTheServedBytesAfterEveryKill)
{
    QTemporaryDir state;
    ASSERT_TRUE(state.isValid());
    const std::string deploy = (state.path() + "/kelo-deploy.ini").toStdString();
    Child server({qEnvironmentVariable("KELO_DEVSERVER").toStdString(), "--port", "0", "--state",
                  state.path().toStdString(), "--no-broker", "--client-deploy", deploy});
    std::string line;
    ASSERT_TRUE(server.readLine(line)) << "the devserver did not start";
    ASSERT_EQ(line.rfind("kelo-devserver listening on ", 0), 0u) << line;
    const QString base = QString::fromStdString(line).section(' ', 3, 3);

    QJsonObject served;
    for (const auto &f : QJsonDocument::fromJson(http(base, "/__admin/files")).array()) {
        if (f.toObject().value("name").toString() == "video-16m.mp4")
            served = f.toObject();
    }
    ASSERT_FALSE(served.isEmpty());
    // sent at 8 MB/s, so the kills spread over the whole file
    const std::string url = served.value("url").toString().toStdString();
    http(base, "/__admin/fault", R"({"path": "/files/video-16m.mp4", "bytesPerSecond": 8000000, "times": 0})");
    kelo::testing::emptyTestHome();
    const QString target = Paths::defaultDownloadDir() + "loop.mp4";
    const std::vector<std::string> fetch {qEnvironmentVariable("KELO_FETCH").toStdString(), "--user", "killloop",
                                          "--deploy", deploy, "--key", "loop", "--name", "loop.mp4", "--url", url};

    std::mt19937 random(std::random_device {}());
    int killed = 0, percent = 0, finishedEarly = 0;
    for (int k = 0; k < kKills && percent < 99; ++k) {
        // the next kill lands 1 or 2 % further than the last one
        const int killAt = std::min(99, percent + std::uniform_int_distribution(1, 2)(random));
        Child run(fetch);
        bool finished = false;
        while (run.readLine(line)) {
            if (line == "finished") {
                finished = true;
                break;
            }
            if (line.rfind("progress ", 0) == 0)
                percent = std::max(percent, std::stoi(line.substr(9))); // -1 until the size is known
            if (percent >= killAt)
                break;
        }
        if (finished) {
            ++finishedEarly;
            break;
        }
        ASSERT_TRUE(run.kill()) << "the download ended on its own: " << line;
        ++killed;
        EXPECT_FALSE(QFile::exists(target)) << "a killed run left a file under the final name";
        EXPECT_LE(QFile(target + ".part").size(), qint64(served.value("size").toDouble()));
    }
    Child last(fetch);
    std::string output;
    while (last.readLine(line))
        output = line;
    EXPECT_EQ(last.wait(), 0);
    EXPECT_EQ(output, "finished");
    EXPECT_EQ(sha256Of(target), served.value("sha256").toString().toLatin1());
    EXPECT_FALSE(QFile::exists(target + ".part"));
    std::printf("download         kills %d, resumed to an identical file: %s%s\n", killed,
                sha256Of(target) == served.value("sha256").toString().toLatin1() ? "yes" : "NO",
                finishedEarly ? " (finished before the last kill)" : "");
}
