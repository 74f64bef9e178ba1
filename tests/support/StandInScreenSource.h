#pragma once
// Runs the stand-in screen-cast node (fake_screen_source) in a test's PipeWire session: a
// Video/Source that sends a known picture the way desktops do, with the layouts, padded rows,
// crop region and cursor metadata they use, and whose node id can be made to equal the serial
// of another node, as it happens on a desktop that ran for a while.
#include "PipeWireSession.h"

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

class StandInScreenSource {
public:
    struct Options {
        std::string format = "BGRx";
        int stridePad = 0;                            // bytes after each row
        int left = 0, top = 0, right = 0, bottom = 0; // buffer around the picture, cropped off
        bool cursor = false;        // cursor metadata, and buffers that only move it
        std::string idFromSerialOf; // take the id equal to this node's serial
    };

    explicit StandInScreenSource(const PipeWireSession &session) : m_session(session) {}
    ~StandInScreenSource() { PipeWireSession::end(&m_pid); }
    StandInScreenSource(const StandInScreenSource &) = delete;
    StandInScreenSource &operator=(const StandInScreenSource &) = delete;

    // Makes and ends `count` objects, so the serials of later objects run ahead of their ids.
    static bool churn(const PipeWireSession &session, int count) {
        pid_t pid = session.spawn({VH_FAKE_SCREEN_SOURCE, "--churn", std::to_string(count)},
                                  "screen-source-churn.log");
        int status = 0;
        return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }

    // Sends `rgb` (width x height, red-green-blue, rows top-down). Empty when the node runs,
    // otherwise what went wrong.
    std::string start(const std::vector<unsigned char> &rgb, int width, int height,
                      const Options &options) {
        const std::string dir = m_session.runtimeDir();
        const std::string tag = std::to_string(++s_count);
        const std::string picture = dir + "/screen-" + tag + ".rgb";
        const std::string report = dir + "/screen-" + tag + ".report";
        const std::string log = "screen-source-" + tag + ".log";
        std::ofstream(picture, std::ios::binary)
            .write(reinterpret_cast<const char *>(rgb.data()), std::streamsize(rgb.size()));
        std::vector<std::string> argv = {
            VH_FAKE_SCREEN_SOURCE,
            "--picture",
            picture,
            "--width",
            std::to_string(width),
            "--height",
            std::to_string(height),
            "--report",
            report,
            "--format",
            options.format,
            "--stride-pad",
            std::to_string(options.stridePad),
            "--crop-margin",
            std::to_string(options.left) + "," + std::to_string(options.top) + "," +
                std::to_string(options.right) + "," + std::to_string(options.bottom)};
        if (options.cursor)
            argv.push_back("--cursor");
        if (!options.idFromSerialOf.empty()) {
            argv.push_back("--id-from-serial-of");
            argv.push_back(options.idFromSerialOf);
        }
        m_pid = m_session.spawn(argv, log);
        if (!PipeWireSession::waitForPath(report, 10000))
            return "the stand-in screen did not start:\n" + readAll(dir + "/" + log);
        std::istringstream(readAll(report)) >> m_nodeId >> m_serial >> m_wantedId;
        return std::string();
    }

    std::uint32_t nodeId() const { return m_nodeId; }
    std::uint64_t serial() const { return m_serial; }
    // The serial of the node named in idFromSerialOf, which nodeId() should equal.
    std::uint64_t wantedId() const { return m_wantedId; }

private:
    static std::string readAll(const std::string &path) {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    static inline int s_count = 0;
    const PipeWireSession &m_session;
    pid_t m_pid = 0;
    std::uint32_t m_nodeId = 0;
    std::uint64_t m_serial = 0;
    std::uint64_t m_wantedId = 0;
};
