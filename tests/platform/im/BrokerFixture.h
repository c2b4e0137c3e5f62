#pragma once

#include "devserver/broker/Broker.h"

#include <memory>
#include <string>

namespace kelo::test {

// A broker of its own for one test, in a fresh folder under the test's KELO_HOME.
class BrokerFixture
{
public:
    explicit BrokerFixture(const std::string &name, const std::string &appKey = "testapp");
    ~BrokerFixture();

    devserver::Broker &broker() { return *m_broker; }
    int port() const { return m_broker->port(); }
    std::string topic(const std::string &relative) const { return m_broker->topicPrefix() + relative; }
    const std::string &appKey() const { return m_appKey; }
    bool started() const { return m_started; }
    const std::string &error() const { return m_error; }

private:
    std::unique_ptr<devserver::Broker> m_broker;
    std::string m_appKey;
    bool m_started = false;
    std::string m_error;
};

} // namespace kelo::test
