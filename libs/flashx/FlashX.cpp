// The exported entry points: a table of recordings by handle, each one run by the thread that
// calls CODECLIB_ExecN and ended by CODECLIB_CloseCodecN from any other.
#include "libs/flashx/FlashX.h"

#include "libs/flashx/FlashXLog.h"
#include "libs/flashx/RecordOptions.h"
#include "libs/flashx/Recording.h"
#include "libs/flashx/StopSignal.h"

#include <atomic>
#include <climits>
#include <map>
#include <memory>
#include <mutex>

namespace {

// Shared between the table and the thread that runs it, so the stop signal outlives removal from
// the table.
struct Session {
    flashx::StopSignal stop;
    // Read and written under g_mutex; a running session is removed only by its own thread.
    bool running = false;
    // Gives the age, which handles cannot once their numbers have wrapped.
    unsigned long long created = 0;
};

// Handles that were made but never run are retired oldest first beyond this many.
constexpr std::size_t kMaxIdleSessions = 64;

// Guards the table, the two counters below it and the fields of the sessions in it.
std::mutex g_mutex;
std::map<int, std::shared_ptr<Session>> g_sessions;
int g_nextHandle = 1;
unsigned long long g_created = 0;
std::atomic<void *> g_user{nullptr};
std::atomic<bool> g_substitutionLogged{false};

// The caller must hold g_mutex. Running sessions are neither counted nor removed.
void retireOldestIdle() {
    auto oldest = g_sessions.end();
    std::size_t idle = 0;
    for (auto it = g_sessions.begin(); it != g_sessions.end(); ++it) {
        if (!it->second->running) {
            ++idle;
            if (oldest == g_sessions.end() || it->second->created < oldest->second->created) {
                oldest = it;
            }
        }
    }
    // Called before the new session is added, so 64 idle ones become 63 and then 64 again.
    if (idle >= kMaxIdleSessions && oldest != g_sessions.end()) {
        g_sessions.erase(oldest);
    }
}

void forget(int handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sessions.erase(handle);
}

int createSession() {
    std::lock_guard<std::mutex> lock(g_mutex);
    retireOldestIdle();
    int handle = g_nextHandle;
    // Numbers start again at 1 after INT_MAX, so a long-lived session may still hold the next one
    // and has to be stepped over.
    while (g_sessions.count(handle) != 0) {
        handle = handle == INT_MAX ? 1 : handle + 1;
    }
    g_nextHandle = handle == INT_MAX ? 1 : handle + 1;
    auto session = std::make_shared<Session>();
    session->created = ++g_created;
    g_sessions[handle] = session;
    return handle;
}

// Claims the session under the lock, then records without it, so that other threads can create and
// close handles meanwhile.
int execSession(int handle, int argc, const char *const *argv, CODECLIB_Callback callback) {
    std::shared_ptr<Session> session;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_sessions.find(handle);
        if (it == g_sessions.end()) {
            flashx::logLine("recording %d: no such handle, or it was closed before it ran", handle);
            return -1;
        }
        if (it->second->running) {
            flashx::logLine("recording %d is already running", handle);
            return -1;
        }
        session = it->second;
        // Set under the same lock as the check above, so two threads cannot both run one handle.
        session->running = true;
    }
    flashx::forwardFfmpegLog();
    flashx::RecordOptions options;
    std::string error;
    if (flashx::parseRecordOptions(argc, argv, options, error) != 0) {
        flashx::logLine("recording %d refused: %s", handle, error.c_str());
        forget(handle);
        return -2;
    }
    // The exchange comes last, so only a recording that really had its encoder replaced uses up
    // the single log line.
    if (!options.requestedAudioCodec.empty() && !g_substitutionLogged.exchange(true)) {
        flashx::logLine("audio encoder %s is not available; using %s with the same channels, "
                        "rate and bit rate",
                        options.requestedAudioCodec.c_str(), options.audioCodec.c_str());
    }
    int result;
    {
        // The inner scope destroys the recording before the handle is forgotten, while its stop
        // signal is still held by the local pointer.
        flashx::Recording recording(options, session->stop);
        result = recording.run([&] {
            if (callback) {
                callback(handle, g_user.load());
            }
        });
    }
    forget(handle);
    return result;
}

} // namespace

extern "C" {

int CODECLIB_Startup(void *user) {
    g_user.store(user);
    return 0;
}

int CODECLIB_Destroy(void) {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (auto it = g_sessions.begin(); it != g_sessions.end();) {
        // This only asks and does not wait: running sessions stay in the table until their own
        // threads remove them, idle ones go at once.
        it->second->stop.request();
        it = it->second->running ? std::next(it) : g_sessions.erase(it);
    }
    return 0;
}

int CODECLIB_CreateCodecN(void) {
    try {
        return createSession();
    } catch (...) {
        return -1;
    }
}

int CODECLIB_ExecN(int handle, int argc, const char *const *argv, CODECLIB_Callback callback) {
    // Nothing may unwind into the caller, which is not C++ code as far as this library knows.
    try {
        return execSession(handle, argc, argv, callback);
    } catch (...) {
        flashx::logLine("recording %d ended: out of memory", handle);
        // An exception skips the removal in execSession, so it is done here; erasing a handle that
        // is already gone does nothing.
        forget(handle);
        return -1;
    }
}

int CODECLIB_CloseCodecN(int handle) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_sessions.find(handle);
    if (it == g_sessions.end()) {
        return -1;
    }
    it->second->stop.request();
    // A running entry stays, which keeps its number from being given out again until the recording
    // has ended.
    if (!it->second->running) {
        g_sessions.erase(it);
    }
    return 0;
}

void CODECLIB_SetLogHandler(CODECLIB_LogHandler handler) {
    flashx::setLogHandler(handler);
}

} // extern "C"
