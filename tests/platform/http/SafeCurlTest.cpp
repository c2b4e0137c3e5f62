#include "TestServers.h"

#include "platform/http/Curl.h"
#include "platform/http/SafeCurl.h"

#include <gtest/gtest.h>

using namespace kelo;
using kelo::testing::LocalServer;

namespace {

CURLcode perform(const std::string &url)
{
    const http::CurlApi &lib = http::curlLib();
    CURL *curl = lib.easy_init();
    http::setSafeOptions(curl, url);
    lib.easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char *, size_t size, size_t count, void *) { return size * count; });
    const CURLcode code = lib.easy_perform(curl);
    lib.easy_cleanup(curl);
    return code;
}

} // namespace

// Every handle the client performs gets these options: only http and https, also where a redirect leads,
// and no endless redirect chains.
TEST(SafeCurl, OnlyHttpAndHttpsAndAFewRedirects)
{
    LocalServer server;
    server.server.Get("/to-file", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("file:///etc/hostname");
    });
    server.server.Get("/to-gopher", [](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("gopher://127.0.0.1/");
    });
    server.server.Get(R"(/hop/(\d+))", [&](const httplib::Request &req, httplib::Response &res) {
        const int n = std::stoi(req.matches[1]);
        if (n == 0)
            res.set_content("end", "text/plain");
        else
            res.set_redirect(server.url("/hop/" + std::to_string(n - 1)));
    });
    server.start();

    const struct
    {
        std::string url;
        CURLcode code;
    } cases[] = {
        {"file:///etc/hostname", CURLE_UNSUPPORTED_PROTOCOL},
        {server.url("/to-file"), CURLE_UNSUPPORTED_PROTOCOL},
        {server.url("/to-gopher"), CURLE_UNSUPPORTED_PROTOCOL},
        {server.url("/hop/5"), CURLE_OK},
        {server.url("/hop/6"), CURLE_TOO_MANY_REDIRECTS},
    };
    for (const auto &c : cases)
        EXPECT_EQ(perform(c.url), c.code) << c.url;
}
