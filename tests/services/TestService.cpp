/*
 * Starts a Python service as a child process and talks to it through files in one folder: start()
 * waits for ready.json to learn the ports, setSwitches() writes switches.json and received() reads
 * received.jsonl. The ports stay 0 until start() succeeds. A positive m_pid marks a child that
 * still has to be reaped, by stop() or by the wait inside start().
 */
#include "TestService.h"

#include <json/reader.h>
#include <json/writer.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace {

bool readJson(const std::string &text, Json::Value &value) {
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream in(text);
    return Json::parseFromStream(builder, in, &value, &errors);
}

void writeFileAtomically(const std::string &path, const std::string &text) {
    std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
    }
    // The inner block has flushed and closed the stream by now. Renaming within one folder
    // replaces the target in one step, so a reader meets the old text or the new, not half of it.
    std::rename(temporary.c_str(), path.c_str());
}

} // namespace

TestService::~TestService() {
    stop();
}

bool TestService::start(const std::string &dir) {
    m_dir = dir;
    std::string script = VH_TEST_SERVICE_SCRIPT;
    char *argv[] = {const_cast<char *>("python3"), const_cast<char *>(script.c_str()),
                    const_cast<char *>(m_dir.c_str()), nullptr};
    if (posix_spawnp(&m_pid, "python3", nullptr, nullptr, argv, environ) != 0) {
        m_pid = -1;
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(m_dir + "/ready.json");
        Json::Value ports;
        std::stringstream text;
        text << in.rdbuf();
        // A ready.json that is absent or does not parse yet is no failure; the loop looks again 50
        // ms later.
        if (in && readJson(text.str(), ports)) {
            m_httpsPort = ports["https"].asInt();
            m_httpPort = ports["http"].asInt();
            return true;
        }
        int status = 0;
        // With WNOHANG this returns the pid only once the child has ended, and that call reaps it.
        // Clearing m_pid keeps stop() from signalling a number the system may have given to
        // another process.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop();
    return false;
}

void TestService::stop() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
    }
}

void TestService::setSwitches(const Json::Value &switches) const {
    Json::StreamWriterBuilder builder;
    writeFileAtomically(m_dir + "/switches.json", Json::writeString(builder, switches));
}

std::vector<Json::Value> TestService::received() const {
    std::vector<Json::Value> entries;
    std::ifstream in(m_dir + "/received.jsonl");
    std::string line;
    while (std::getline(in, line)) {
        Json::Value entry;
        // Lines that do not parse are skipped, and a missing file gives an empty list.
        if (readJson(line, entry)) {
            entries.push_back(entry);
        }
    }
    return entries;
}

void TestService::reset() const {
    std::remove((m_dir + "/received.jsonl").c_str());
    setSwitches(Json::Value(Json::objectValue));
}

services::ServiceSettings TestService::clientSettings() const {
    services::ServiceSettings settings;
    settings.serviceHost = httpsHost();
    settings.uploadHost = httpHost();
    settings.tokenSalt = kSalt;
    settings.caFile = caFile();
    return settings;
}

TestService &sharedTestService() {
    static TestService service;
    // Runs once per process, so a failed start is not retried; callers notice it by httpsPort()
    // being 0.
    static bool started = [] {
        const char *scratch = std::getenv("VH_TEST_SCRATCH");
        std::string base = scratch != nullptr ? scratch : "/tmp";
        std::string pattern = base + "/service.XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated
        // copy.
        std::vector<char> folder(pattern.begin(), pattern.end());
        folder.push_back('\0');
        return mkdtemp(folder.data()) != nullptr && service.start(folder.data());
    }();
    (void)started;
    return service;
}
