#pragma once

#include "platform/http/HttpTool.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kelo::testing {

// Waits for completions that arrive on other threads.
class Waiter
{
public:
    void notify()
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_changed.notify_all();
    }
    bool waitFor(int count, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_count >= count; });
    }
    int count() const
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

// Starts one request and waits for its completion.
inline std::optional<http::HttpReply> fetch(http::HttpTool &tool, http::HttpRequest request)
{
    Waiter waiter;
    std::optional<http::HttpReply> result;
    request.completion = [&](const http::HttpReply &reply) {
        result = reply;
        waiter.notify();
    };
    tool.start(std::move(request));
    if (!waiter.waitFor(1))
        return std::nullopt;
    return result;
}

// A cpp-httplib server on a free loopback port, running on its own threads for the life of the object.
class LocalServer
{
public:
    // Each kept-alive connection holds one server thread: size the pool for the connections a test opens.
    explicit LocalServer(size_t threads = 8)
    {
        server.new_task_queue = [threads] {
            return new httplib::ThreadPool(threads);
        };
    }
    ~LocalServer()
    {
        server.stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    // Call after the routes are set.
    void start()
    {
        m_port = server.bind_to_any_port("127.0.0.1");
        widenBacklog(m_port);
        // the socket listens already: connections wait in its backlog until the loop runs
        m_thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::yield();
    }
    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }
    int port() const { return m_port; }

    httplib::Server server;

private:
    // The packaged library listens with a backlog of 5: a burst of connections would wait for SYN
    // retransmissions. Listening again on the same socket only changes its backlog.
    static void widenBacklog(int port)
    {
        for (int fd = 3; fd < 1024; ++fd) {
            sockaddr_in addr {};
            socklen_t len = sizeof addr;
            if (::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0
                && addr.sin_family == AF_INET && ntohs(addr.sin_port) == port) {
                ::listen(fd, 1024);
                return;
            }
        }
    }

    int m_port = 0;
    std::thread m_thread;
};

// A minimal HTTP/1.1 server that keeps the raw head and body of each request (in the order the bytes
// arrived), answers "200 ok" and closes the connection. One connection at a time.
class RawServer
{
public:
    RawServer()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_listen, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~RawServer()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }

    std::string url(const std::string &path) const
    {
        return "http://127.0.0.1:" + std::to_string(m_port) + path;
    }

    struct Received
    {
        std::string head; // request line and headers, "\r\n" separated
        std::string body;
    };
    std::vector<Received> received() const
    {
        std::lock_guard lock(m_mutex);
        return m_received;
    }
    // True once `count` requests have arrived in all.
    bool waitFor(int count) { return m_arrived.waitFor(count); }

private:
    void serve()
    {
        for (;;) {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                return;
            handle(fd);
            ::close(fd);
        }
    }

    void handle(int fd)
    {
        std::string data;
        char buffer[4096];
        size_t headEnd = std::string::npos;
        while ((headEnd = data.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            data.append(buffer, size_t(n));
        }
        Received r {data.substr(0, headEnd), data.substr(headEnd + 4)};
        const size_t length = contentLength(r.head);
        while (r.body.size() < length) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            r.body.append(buffer, size_t(n));
        }
        {
            std::lock_guard lock(m_mutex);
            m_received.push_back(std::move(r));
        }
        m_arrived.notify();
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    }

    static size_t contentLength(const std::string &head)
    {
        const std::string key = "\r\nContent-Length: ";
        const size_t at = head.find(key);
        return at == std::string::npos ? 0 : std::stoul(head.substr(at + key.size()));
    }

    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<Received> m_received;
    Waiter m_arrived;
};

} // namespace kelo::testing
