/*
 * Starts the devserver as a child process, reads the first line it writes to stdout to learn the
 * address it bound, and stops it on request or when the object is destroyed. start creates a fresh
 * temporary state folder, then forks and execs the binary with port 0 and the caller's extra
 * arguments. It parses the announced URL into the base URL, host, port and broker port. stop and
 * the destructor share m_pid: stop signals and reaps the child once, then sets m_pid to -1 so
 * later calls do nothing. The destructor then deletes the state folder.
 */
#include "tests/devserver/DevServerProcess.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelo::testing {

namespace {

// One line from the pipe, waiting at most `timeoutMs` for it.
bool readLine(int fd, std::string &line, int timeoutMs)
{
    // Each byte gets its own poll with the full timeout. It returns false on timeout, poll error,
    // EOF or read error, leaving the partial text in line. The newline itself is never stored.
    line.clear();
    char c = 0;
    while (true) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0)
            return false;
        if (read(fd, &c, 1) != 1)
            return false;
        if (c == '\n')
            return true;
        line += c;
    }
}

} // namespace

DevServerProcess::DevServerProcess(std::vector<std::string> extraArgs)
    : m_args(std::move(extraArgs))
{
}

DevServerProcess::~DevServerProcess()
{
    // The child is stopped before its folder is removed. Errors from remove_all are caught in ec
    // and ignored.
    stop();
    if (!m_stateDir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_stateDir, ec);
    }
}

std::string DevServerProcess::executable()
{
    // When KELO_BINARY_DIR is unset, the path is relative to the working directory:
    // "./devserver/kelo-devserver".
    const char *dir = std::getenv("KELO_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/devserver/kelo-devserver";
}

bool DevServerProcess::start()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "kelo-devserver-test-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so pattern then holds the path of the folder
    // it created.
    if (!mkdtemp(pattern.data())) {
        m_error = "mkdtemp failed";
        return false;
    }
    m_stateDir = pattern;
    // With port 0 the server picks its own port, which is why the address has to be read back from
    // its output. deployFile is built from m_stateDir, so m_stateDir must be set first.
    std::vector<std::string> args = {executable(), "--port", "0", "--state", m_stateDir, "--client-deploy", deployFile()};
    args.insert(args.end(), m_args.begin(), m_args.end());
    int out[2];
    if (pipe(out) != 0) {
        m_error = "pipe failed";
        return false;
    }
    m_pid = fork();
    // In the child, stdout is redirected to the pipe, and both original pipe ends are closed. If
    // execv fails, _exit(127) ends the child without running the parent's exit handlers.
    if (m_pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char *> argv;
        for (std::string &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // The parent closes its copy of the write end. A child that dies without writing then gives
    // EOF at once instead of waiting out the timeout.
    close(out[1]);
    std::string line;
    const bool got = readLine(out[0], line, 60000);
    close(out[0]); // later output is not read; the server never writes much to stdout
    const std::string prefix = "kelo-devserver listening on ";
    if (!got || !line.starts_with(prefix)) {
        m_error = "no listening line from " + executable() + ": [" + line + "]";
        // stop also reaps the child on this failure path.
        stop();
        return false;
    }
    // The URL ends at the first space after the prefix. If there is no space, npos minus the
    // prefix size makes substr take the rest of the line.
    const size_t end = line.find(' ', prefix.size());
    m_baseUrl = line.substr(prefix.size(), end - prefix.size());
    const size_t hostStart = std::strlen("http://");
    const size_t colon = m_baseUrl.rfind(':');
    m_host = m_baseUrl.substr(hostStart, colon - hostStart);
    m_port = std::atoi(m_baseUrl.c_str() + colon + 1);
    const size_t mqtt = line.find("mqtt://");
    m_brokerPort = mqtt == std::string::npos ? 0 : std::atoi(line.c_str() + line.rfind(':') + 1);
    return m_port > 0;
}

void DevServerProcess::stop()
{
    // m_pid is -1 before start, after stop and after a failed fork, so nothing is signalled in
    // those cases.
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    // When the child was killed by a signal, the code is 128 plus the signal number, in shell
    // style. SIGTERM (15) gives 143.
    m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    m_pid = -1;
}

} // namespace kelo::testing
