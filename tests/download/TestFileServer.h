#pragma once

#include <QByteArray>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// A small file server on loopback for the download tests: generated files under /files/<name> and
// /replay/<name> with ranges, and faults (wrong status, ignored ranges, a dropped connection, throttling).
class TestFileServer
{
public:
    struct Fault
    {
        int status = 0; // answer with this status and an error page
        bool ignoreRange = false; // answer a range with the whole file and 200
        std::int64_t dropAfterBytes = -1; // close the connection after this many body bytes
        int times = 0; // requests it applies to; 0: all
        std::int64_t truncateBody = -1; // send at most this many body bytes (Content-Length says so)
        std::int64_t rangeShift = 0; // a range is answered from this many bytes after the asked-for offset
        std::int64_t claimedTotal = 0; // a range reply names this total instead of the file's size
    };

    TestFileServer();
    ~TestFileServer();

    void addFile(const std::string &name, std::int64_t size, std::uint32_t seed = 1);
    void setFault(const std::string &name, const Fault &fault);
    void clearFaults();
    void setThrottle(std::int64_t bytesPerSecond); // 0: as fast as possible

    std::string base() const; // http://127.0.0.1:port
    std::string url(const std::string &name) const; // base + "/files/" + name, not encoded
    std::vector<std::string> requests() const; // "METHOD target|range" in order

    static void fill(char *out, std::int64_t offset, std::size_t length, std::uint32_t seed);
    static QByteArray sha256(std::int64_t size, std::uint32_t seed = 1);
    static QByteArray fileSha256(const QString &path);
    static void writeFile(const QString &path, std::int64_t size, std::uint32_t seed = 1);

private:
    struct Entry
    {
        std::int64_t size;
        std::uint32_t seed;
    };

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_files;
    std::map<std::string, Fault> m_faults;
    std::vector<std::string> m_requests;
    std::int64_t m_throttle = 0;
};
