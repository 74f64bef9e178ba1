#pragma once
// Collects what the service client writes to the diagnostic log during one test.
#include "services/ServiceLog.h"

#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture() {
        lines().clear();
        services::ServiceLog::setSink(&collect);
    }
    ~LogCapture() { services::ServiceLog::setSink(nullptr); }
    const std::vector<std::string> &entries() const { return lines(); }

private:
    static std::vector<std::string> &lines() {
        static std::vector<std::string> collected;
        return collected;
    }
    static void collect(const char *message) { lines().emplace_back(message); }
};
