// The test controls refuse a peer that is not on the loopback interface.
#include "tests/devserver/DevServerProcess.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace {

// An IPv4 address of this machine outside 127.0.0.0/8, or empty.
std::string outsideAddress()
{
    // getifaddrs builds a linked list that must be released with freeifaddrs; if the call fails
    // the result is empty and the test skips.
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return {};
    std::string found;
    // The loop stops at the first IPv4 entry whose text form does not start with "127.", so when a
    // machine has several such addresses the earliest in the list is used.
    for (ifaddrs *i = list; i && found.empty(); i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(i->ifa_addr)->sin_addr, text, sizeof text);
        if (!std::string(text).starts_with("127."))
            found = text;
    }
    freeifaddrs(list);
    return found;
}

} // namespace

TEST(AdminControls, RefuseNonLoopbackPeers)
{
    const std::string address = outsideAddress();
    if (address.empty())
        GTEST_SKIP() << "no non-loopback IPv4 address on this machine";
    kelo::testing::DevServerProcess server({"--host", "0.0.0.0", "--no-broker"});
    ASSERT_TRUE(server.start()) << server.error();
    httplib::Client outside(address, server.port());
    const auto refused = outside.Get("/__admin/requests");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    // A 200 from the same outside peer shows that the 403 above applies only to the admin path and
    // is not a failed connection.
    EXPECT_EQ(outside.Get("/NPcClient/getServerVersion")->status, 200); // the service itself answers
    httplib::Client local("127.0.0.1", server.port());
    EXPECT_EQ(local.Get("/__admin/requests")->status, 200);
}
