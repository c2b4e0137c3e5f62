/*
 * Builds a broker for one test, with its state folder named after the test under the home
 * variable, or the system temp directory if unset. A failed start is stored with its error rather
 * than thrown, so the test can assert on it.
 */
#include "tests/platform/im/BrokerFixture.h"

#include <cstdlib>
#include <filesystem>

namespace kelo::test {

namespace {

std::string stateDirFor(const std::string &name)
{
    const char *home = std::getenv("KELO_HOME");
    const std::string base = home ? home : std::filesystem::temp_directory_path().string();
    const std::string dir = base + "/broker-" + name;
    // Removing leftovers from an earlier run means every test starts with no accounts and no
    // retained records.
    std::filesystem::remove_all(dir);
    return dir;
}

} // namespace

BrokerFixture::BrokerFixture(const std::string &name, const std::string &appKey)
    : m_appKey(appKey)
{
    devserver::BrokerOptions options;
    options.stateDir = stateDirFor(name);
    options.appKey = appKey;
    m_broker = std::make_unique<devserver::Broker>(options);
    m_started = m_broker->start(&m_error);
}

BrokerFixture::~BrokerFixture() { m_broker->stop(); }

} // namespace kelo::test
