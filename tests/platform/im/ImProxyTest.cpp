// The IM connection and the proxy of the settings, against a real SOCKS5 proxy (microsocks) on loopback.
#include "tests/platform/im/ImHarness.h"
#include "tests/support/LoopbackProxy.h"

#include "platform/http/Proxy.h"

#include <gtest/gtest.h>

using namespace kelo::im;
using kelo::http::Proxy;
using kelo::test::BrokerFixture;
using kelo::test::ImEvents;
using kelo::test::ImPeer;
using kelo::testing::LoopbackProxy;

namespace {

Proxy manual(Proxy::Kind kind, const LoopbackProxy &proxy, const std::string &user = {}, const std::string &password = {})
{
    Proxy p;
    p.mode = Proxy::Mode::Manual;
    p.kind = kind;
    p.host = proxy.host();
    p.port = proxy.port();
    p.user = user;
    p.password = password;
    return p;
}

class ImProxy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fixture.started()) << fixture.error();
        ASSERT_TRUE(fixture.broker().setAccount("alice", "alice-token"));
        ASSERT_TRUE(socks.start());
        ASSERT_TRUE(http.start());
    }
    void TearDown() override { kelo::http::setCurrentProxy({}); }

    // Applies `proxy` to the signed-in client and waits for its reconnection.
    void change(ImPeer &peer, const Proxy &proxy, size_t reconnections)
    {
        kelo::http::setCurrentProxy(proxy);
        peer.client().reconnectForProxy();
        ASSERT_TRUE(peer.waitUntil([&](const ImEvents &e) { return e.relogins.size() >= reconnections; }));
        EXPECT_EQ(peer.events().relogins.back().code, kResSuccess);
        EXPECT_EQ(peer.events().kicks.size(), 0u) << "the client's own new connection is no second sign-in";
    }

    BrokerFixture fixture {"ImProxy"};
    LoopbackProxy socks {LoopbackProxy::Kind::Socks5, "student", "s3cret"};
    LoopbackProxy http {LoopbackProxy::Kind::Http};
};

} // namespace

TEST_F(ImProxy, SignInGoesThroughSocks5AndFollowsEveryChangeWhileOnline)
{
    kelo::http::setCurrentProxy(manual(Proxy::Kind::Socks5, socks, "student", "s3cret"));
    ImPeer peer(fixture, "proxy-a");
    ASSERT_EQ(peer.login("alice"), kResSuccess);
    EXPECT_TRUE(socks.carried(fixture.port()));

    socks.clearLog();
    Proxy none;
    none.mode = Proxy::Mode::None;
    change(peer, none, 1);
    EXPECT_FALSE(socks.carried(fixture.port(), 0));

    change(peer, manual(Proxy::Kind::Socks5, socks, "student", "s3cret"), 2);
    EXPECT_TRUE(socks.carried(fixture.port()));
    // still a working session: a message to oneself arrives
    EXPECT_EQ(peer.send(ImPeer::text("alice", "through the proxy")), kResSuccess);
}

// libmosquitto speaks no HTTP proxy: with one chosen, the IM connection goes straight to the broker.
TEST_F(ImProxy, AnHttpProxyLeavesTheImConnectionDirect)
{
    kelo::http::setCurrentProxy(manual(Proxy::Kind::Http, http));
    ImPeer peer(fixture, "proxy-b");
    EXPECT_EQ(peer.login("alice"), kResSuccess);
    EXPECT_FALSE(http.carried(fixture.port(), 0));
}

TEST_F(ImProxy, AnUnreachableProxyFailsTheSignIn)
{
    Proxy unreachable;
    {
        LoopbackProxy gone {LoopbackProxy::Kind::Socks5};
        ASSERT_TRUE(gone.start());
        unreachable = manual(Proxy::Kind::Socks5, gone);
    } // stopped: nothing listens on its port any more
    kelo::http::setCurrentProxy(unreachable);
    ImPeer peer(fixture, "proxy-c");
    EXPECT_NE(peer.login("alice"), kResSuccess);
}
