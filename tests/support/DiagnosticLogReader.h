#pragma once
// Reads back what the program wrote to its diagnostic log, for tests that check a log line.
// Tests run with a private config folder, so starting the log here touches nothing real.
#include "platform/Log.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

class DiagnosticLogReader {
public:
    DiagnosticLogReader() {
        if (logSlot() == 0)
            initLog();
        m_seen = readAll().size();
    }

    // The messages written since the last call (or construction), one per line, without their
    // timestamps.
    std::string take() {
        const std::string all = readAll();
        const std::string fresh = all.size() > m_seen ? all.substr(m_seen) : std::string();
        m_seen = all.size();
        std::string messages;
        std::istringstream in(fresh);
        for (std::string line; std::getline(in, line);) {
            const std::string::size_type stamp = line.find("  ");
            if (line.rfind("log_info: ", 0) == 0 && stamp != std::string::npos)
                messages += line.substr(stamp + 2) + "\n";
            else if (!line.empty())
                messages += line + "\n";
        }
        return messages;
    }

private:
    static std::string readAll() {
        std::ifstream in(logFolder() + "TorvaneLog_" + std::to_string(logSlot()) + ".log",
                         std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string::size_type m_seen = 0;
};
