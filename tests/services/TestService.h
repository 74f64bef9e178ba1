#pragma once
// Runs test_service.py for the tests: an HTTPS and an HTTP listener on 127.0.0.1 with a CA made
// for this run, switches to make it misbehave and a record of every request it received.
#include "services/ServiceSettings.h"

#include <json/value.h>

#include <sys/types.h>

#include <string>
#include <vector>

class TestService {
public:
    ~TestService();

    // Starts the service with its files in dir; false when it did not come up in time.
    bool start(const std::string &dir);
    void stop();

    std::string httpsHost() const { return "127.0.0.1:" + std::to_string(m_httpsPort); }
    std::string httpHost() const { return "127.0.0.1:" + std::to_string(m_httpPort); }
    int httpsPort() const { return m_httpsPort; }
    std::string caFile() const { return m_dir + "/ca.pem"; }
    std::string uploadFolder() const { return m_dir + "/uploads"; }
    // Settings of a client that trusts this run's CA and salts its tokens with kSalt.
    services::ServiceSettings clientSettings() const;
    static constexpr const char *kSalt = "T3st#Salt!42";

    // Replaces every switch; keys as documented in test_service.py.
    void setSwitches(const Json::Value &switches) const;
    // Requests received since the last reset, oldest first.
    std::vector<Json::Value> received() const;
    // Forgets the record and clears the switches.
    void reset() const;

private:
    std::string m_dir;
    pid_t m_pid = -1;
    int m_httpsPort = 0;
    int m_httpPort = 0;
};

// One service for the whole test program, started on first use in the test's scratch folder.
TestService &sharedTestService();
