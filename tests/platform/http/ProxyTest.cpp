// The proxy of the settings: which route each connection takes, and real requests through a real HTTP proxy
// (tinyproxy) and a real SOCKS5 proxy (microsocks) on loopback.
#include "platform/http/Proxy.h"
#include "tests/platform/http/TestServers.h"
#include "tests/support/LoopbackProxy.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

using namespace kelo::http;
using kelo::testing::LocalServer;
using kelo::testing::LoopbackProxy;
using kelo::testing::fetch;

namespace {

std::map<std::string, std::string> g_env;
const char *fakeEnv(const char *name)
{
    const auto found = g_env.find(name);
    return found == g_env.end() ? nullptr : found->second.c_str();
}

Proxy manual(Proxy::Kind kind, const std::string &host, int port, const std::string &user = {},
             const std::string &password = {})
{
    Proxy proxy;
    proxy.mode = Proxy::Mode::Manual;
    proxy.kind = kind;
    proxy.host = host;
    proxy.port = port;
    proxy.user = user;
    proxy.password = password;
    return proxy;
}

// Sets environment variables for one test and puts back what was there.
class ScopedEnv
{
public:
    void set(const char *name, const std::string &value)
    {
        if (!m_saved.count(name)) {
            const char *old = std::getenv(name);
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

} // namespace

TEST(ProxyRules, NoProxyNamesHostsDomainsAndAddresses)
{
    const struct
    {
        const char *noProxy;
        const char *host;
        bool bypass;
    } cases[] = {
        {"", "im.qinghe-edu.cn", false},
        {"*", "im.qinghe-edu.cn", true},
        {"qinghe-edu.cn", "im.qinghe-edu.cn", true},
        {".qinghe-edu.cn", "im.qinghe-edu.cn", true},
        {"QINGHE-EDU.CN", "im.qinghe-edu.cn", true},
        {"other.cn, qinghe-edu.cn", "im.qinghe-edu.cn", true},
        {"cn", "im.qinghe-edu.cn", true},
        {"edu.cn", "im.qinghe-edu.cn", false}, // "qinghe-edu" is one label
        {"hedu.cn", "im.qinghe-edu.cn", false}, // a suffix that is not a domain boundary
        {"im.qinghe-edu.cn", "qinghe-edu.cn", false},
        {"127.0.0.1", "127.0.0.1", true},
        {"0.0.1", "127.0.0.1", false}, // addresses match whole
        {"localhost,127.0.0.1", "127.0.0.2", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(bypassesProxy(c.noProxy, c.host), c.bypass) << c.noProxy << " / " << c.host;
}

TEST(ProxyRules, RouteOfTheImConnection)
{
    using Via = ProxyRoute::Via;
    g_env = {{"all_proxy", "socks5://bob:s%40cret@10.0.0.9:1081"}, {"no_proxy", "internal.cn"},
             {"http_proxy", "http://10.0.0.8:3128"}};
    const ProxyRoute socks {Via::Socks5, "10.0.0.9", 1081, "bob", "s@cret"};
    EXPECT_EQ(routeFor(Proxy {}, "im.qinghe-edu.cn", fakeEnv), socks);
    EXPECT_EQ(routeFor(Proxy {}, "im.internal.cn", fakeEnv), ProxyRoute {}) << "no_proxy";

    g_env = {{"ALL_PROXY", "10.0.0.7"}, {"http_proxy", "http://10.0.0.8:3128"}};
    EXPECT_EQ(routeFor(Proxy {}, "im.qinghe-edu.cn", fakeEnv), (ProxyRoute {Via::Http, "10.0.0.7", 1080, "", ""}))
        << "upper case, no scheme, libcurl's default port";
    g_env = {{"http_proxy", "http://10.0.0.8:3128"}};
    EXPECT_EQ(routeFor(Proxy {}, "im.qinghe-edu.cn", fakeEnv), ProxyRoute {}) << "http_proxy is for http only";

    g_env = {{"all_proxy", "socks5://10.0.0.9:1081"}};
    Proxy none;
    none.mode = Proxy::Mode::None;
    EXPECT_EQ(routeFor(none, "im.qinghe-edu.cn", fakeEnv), ProxyRoute {});
    EXPECT_EQ(routeFor(manual(Proxy::Kind::Socks5, "p.lan", 1080, "u", "p"), "x", fakeEnv),
              (ProxyRoute {Via::Socks5, "p.lan", 1080, "u", "p"}));
    EXPECT_EQ(routeFor(manual(Proxy::Kind::Http, "p.lan", 8080), "x", fakeEnv),
              (ProxyRoute {Via::Http, "p.lan", 8080, "", ""}));
    EXPECT_EQ(routeFor(manual(Proxy::Kind::Http, "", 8080), "x", fakeEnv), ProxyRoute {}) << "no host: direct";
    EXPECT_EQ(routeFor(manual(Proxy::Kind::Http, "p.lan", 0), "x", fakeEnv), ProxyRoute {}) << "no port: direct";
}

class ProxiedRequests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        target.server.Get("/hello", [](const httplib::Request &, httplib::Response &res) {
            res.set_content("hello", "text/plain");
        });
        target.start();
        ASSERT_TRUE(httpProxy.start());
        ASSERT_TRUE(socksProxy.start());
        ASSERT_TRUE(socksWithUser.start());
        env.set("http_proxy", "");
        env.set("no_proxy", "");
    }
    void TearDown() override { setCurrentProxy({}); }

    bool get()
    {
        const auto reply = fetch(tool, HttpRequest(target.url("/hello"), "", {}));
        return reply && reply->succeeded() && reply->body == "hello";
    }

    LocalServer target;
    LoopbackProxy httpProxy {LoopbackProxy::Kind::Http};
    LoopbackProxy socksProxy {LoopbackProxy::Kind::Socks5};
    LoopbackProxy socksWithUser {LoopbackProxy::Kind::Socks5, "student", "pa:ss@1"};
    ScopedEnv env;
    HttpTool tool; // one tool for the whole test: a change applies to its next request
};

TEST_F(ProxiedRequests, EachManualKindCarriesTheNextRequestWithoutARestart)
{
    const struct
    {
        const char *name;
        Proxy proxy;
        LoopbackProxy *through;
    } cases[] = {
        {"HTTP", manual(Proxy::Kind::Http, httpProxy.host(), httpProxy.port()), &httpProxy},
        {"SOCKS5", manual(Proxy::Kind::Socks5, socksProxy.host(), socksProxy.port()), &socksProxy},
        {"SOCKS5 with a password",
         manual(Proxy::Kind::Socks5, socksWithUser.host(), socksWithUser.port(), "student", "pa:ss@1"),
         &socksWithUser},
    };
    for (const auto &c : cases) {
        setCurrentProxy(c.proxy);
        ASSERT_TRUE(get()) << c.name;
        EXPECT_TRUE(c.through->carried(target.port())) << c.name;
    }
    // back to a direct connection: nothing more reaches any proxy
    setCurrentProxy({Proxy::Mode::None});
    for (const LoopbackProxy *proxy : {&httpProxy, &socksProxy, &socksWithUser})
        proxy->clearLog();
    ASSERT_TRUE(get());
    for (const LoopbackProxy *proxy : {&httpProxy, &socksProxy, &socksWithUser})
        EXPECT_FALSE(proxy->carried(target.port(), 0)) << proxy->log();
}

TEST_F(ProxiedRequests, AWrongProxyPasswordFailsTheRequest)
{
    setCurrentProxy(manual(Proxy::Kind::Socks5, socksWithUser.host(), socksWithUser.port(), "student", "wrong"));
    EXPECT_FALSE(get());
}

TEST_F(ProxiedRequests, SystemModeFollowsTheEnvironmentAndItsNoProxy)
{
    setCurrentProxy({});
    env.set("http_proxy", httpProxy.url());
    ASSERT_TRUE(get());
    EXPECT_TRUE(httpProxy.carried(target.port()));

    httpProxy.clearLog();
    env.set("no_proxy", "localhost,127.0.0.1");
    ASSERT_TRUE(get());
    EXPECT_FALSE(httpProxy.carried(target.port(), 0)) << "no_proxy names the host";

    env.set("no_proxy", "");
    setCurrentProxy({Proxy::Mode::None});
    ASSERT_TRUE(get());
    EXPECT_FALSE(httpProxy.carried(target.port(), 0)) << "none: the environment's proxy is not used";
}
