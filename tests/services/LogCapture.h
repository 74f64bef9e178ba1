#pragma once
// Collects what the service client writes to the diagnostic log during one test.
#include "services/ServiceLog.h"

#include <string>
#include <vector>

// Captures may nest: an inner one sees the same entries and leaves the sink to the outer one.
class LogCapture {
public:
    LogCapture() {
        if (depth()++ == 0) {
            lines().clear();
            services::ServiceLog::setSink(&collect);
        }
    }
    ~LogCapture() {
        if (--depth() == 0)
            services::ServiceLog::setSink(nullptr);
    }
    const std::vector<std::string> &entries() const { return lines(); }

private:
    static int &depth() {
        static int nesting = 0;
        return nesting;
    }
    static std::vector<std::string> &lines() {
        static std::vector<std::string> collected;
        return collected;
    }
    static void collect(const char *message) { lines().emplace_back(message); }
};
