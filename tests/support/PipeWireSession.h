#pragma once
// A PipeWire daemon with its session manager, started by a test in a runtime folder and D-Bus
// session of its own, so tests never meet the desktop's daemon (or each other). The process's
// XDG_RUNTIME_DIR and DBUS_SESSION_BUS_ADDRESS point at it while the object lives.
//
// Tests call missingProgram() first and skip with its answer when a daemon is not installed.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

class PipeWireSession {
public:
    // The first of the programs this session needs that is not on PATH, empty when all are.
    static std::string missingProgram() {
        for (const char *program : {"dbus-daemon", "pipewire", "wireplumber"})
            if (!onPath(program))
                return program;
        return std::string();
    }

    static bool onPath(const std::string &program) {
        const char *path = std::getenv("PATH");
        std::string all = path ? path : "/usr/bin:/bin";
        for (std::size_t start = 0; start <= all.size();) {
            const std::size_t end = std::min(all.find(':', start), all.size());
            const std::string candidate = all.substr(start, end - start) + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0)
                return true;
            start = end + 1;
        }
        return false;
    }

    PipeWireSession() {
        const char *tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/pw-session.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr)
            return;
        m_dir = buffer.data();
        chmod(m_dir.c_str(), 0700);
        remember("XDG_RUNTIME_DIR");
        remember("DBUS_SESSION_BUS_ADDRESS");
        remember("PIPEWIRE_REMOTE");
        remember("PIPEWIRE_RUNTIME_DIR");
        setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        unsetenv("PIPEWIRE_REMOTE");
        unsetenv("PIPEWIRE_RUNTIME_DIR");
        if (!startBus())
            return;
        m_pipewire = spawn({"pipewire"}, "pipewire.log");
        if (!waitForPath(m_dir + "/pipewire-0"))
            return;
        m_wireplumber = spawn({"wireplumber"}, "wireplumber.log");
        m_ready = m_wireplumber > 0;
    }

    ~PipeWireSession() {
        stopDaemon();
        for (pid_t *pid : {&m_wireplumber, &m_bus})
            end(pid);
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second.first)
                setenv(it->first.c_str(), it->second.second.c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
        if (!m_dir.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(m_dir, ignored);
        }
    }

    PipeWireSession(const PipeWireSession &) = delete;
    PipeWireSession &operator=(const PipeWireSession &) = delete;

    bool ready() const { return m_ready; }
    const std::string &runtimeDir() const { return m_dir; }
    std::string busAddress() const {
        const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        return address ? address : "";
    }
    // What the daemons wrote, for a failure message.
    std::string logs() const {
        std::string all;
        for (const char *name : {"pipewire.log", "wireplumber.log"}) {
            all += std::string("--- ") + name + "\n";
            if (FILE *file = std::fopen((m_dir + "/" + name).c_str(), "r")) {
                char chunk[4096];
                for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
                    all.append(chunk, n);
                std::fclose(file);
            }
        }
        return all;
    }
    // Ends the PipeWire daemon alone, as a desktop does when it goes away.
    void stopDaemon() { end(&m_pipewire); }

    // Starts a further program in this session; its output goes to <runtime dir>/<log>.
    pid_t spawn(const std::vector<std::string> &argv, const std::string &log) const {
        // Everything is made before fork: the child of a threaded program may not allocate.
        const std::string logPath = m_dir + "/" + log;
        std::vector<char *> args;
        for (const std::string &arg : argv)
            args.push_back(const_cast<char *>(arg.c_str()));
        args.push_back(nullptr);
        const pid_t pid = fork();
        if (pid != 0)
            return pid;
        const int out = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
        }
        execvp(args[0], args.data());
        _exit(127);
    }

    static void end(pid_t *pid) {
        if (*pid <= 0)
            return;
        kill(*pid, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (waitpid(*pid, nullptr, WNOHANG) == *pid) {
                *pid = 0;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(*pid, SIGKILL);
        waitpid(*pid, nullptr, 0);
        *pid = 0;
    }

    static bool waitForPath(const std::string &path, int timeoutMs = 5000) {
        for (int waited = 0; waited < timeoutMs; waited += 10) {
            if (access(path.c_str(), F_OK) == 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

private:
    void remember(const char *name) {
        const char *value = std::getenv(name);
        m_saved.push_back({name, {value != nullptr, value ? value : ""}});
    }

    // A session bus of our own; the daemons and the portal find each other on it. It starts no
    // service on demand, so the machine's real portal never answers in place of a test's.
    bool startBus() {
        const std::string socket = m_dir + "/bus";
        const std::string address = "unix:path=" + socket;
        const std::string config = m_dir + "/bus.conf";
        FILE *file = std::fopen(config.c_str(), "w");
        if (file == nullptr)
            return false;
        std::fprintf(file,
                     "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                     "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/"
                     "busconfig.dtd\">\n<busconfig><type>session</type><listen>%s</listen>"
                     "<auth>EXTERNAL</auth><policy context=\"default\"><allow "
                     "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n",
                     address.c_str());
        std::fclose(file);
        m_bus = spawn({"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile"},
                      "dbus.log");
        if (!waitForPath(socket))
            return false;
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        return true;
    }

    std::string m_dir;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_saved;
    pid_t m_bus = 0;
    pid_t m_pipewire = 0;
    pid_t m_wireplumber = 0;
    bool m_ready = false;
};
