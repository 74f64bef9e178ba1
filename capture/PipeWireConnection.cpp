/*
 * Builds a PipeWire client in layers (thread loop, context, core, then a stream and event sources
 * on request) and takes it apart again. PipeWire calls plain C functions with a user pointer: for
 * the stream and the core that is the listener given to open(), for a source it is a stored
 * std::function. The loop thread already runs when the core is connected, so from there on setup
 * needs the loop's lock. close() serves both as normal shutdown and as cleanup for a half-built
 * open().
 */
#include "capture/PipeWireConnection.h"

#include <pipewire/pipewire.h>

#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace {

// pw_init runs once per process, even when several connections open at the same time on different
// threads.
void initPipeWire() {
    static std::once_flag once;
    std::call_once(once, [] { pw_init(nullptr, nullptr); });
}

} // namespace

// The C callback tables PipeWire calls; each forwards to the listener.
struct PipeWireConnection::Callbacks {
    static PipeWireStreamListener &listener(void *self) {
        return *static_cast<PipeWireStreamListener *>(self);
    }
    static void stateChanged(void *self, pw_stream_state, pw_stream_state state,
                             const char *error) {
        listener(self).onStateChanged(state, error);
    }
    // Parameters other than the format are dropped here. A null param is passed on, so the
    // listener must cope with it.
    static void paramChanged(void *self, std::uint32_t id, const spa_pod *param) {
        if (id == SPA_PARAM_Format)
            listener(self).onFormatChanged(param);
    }
    static void process(void *self) { listener(self).onProcess(); }
    static void coreError(void *self, std::uint32_t id, int, int result, const char *message) {
        listener(self).onCoreError(id, result, message);
    }
    static void sourceCall(void *call, std::uint64_t) {
        (*static_cast<std::function<void()> *>(call))();
    }
    static pw_stream_events streamEvents() {
        pw_stream_events events{};
        events.version = PW_VERSION_STREAM_EVENTS;
        events.state_changed = stateChanged;
        events.param_changed = paramChanged;
        events.process = process;
        return events;
    }
    static pw_core_events coreEvents() {
        pw_core_events events{};
        events.version = PW_VERSION_CORE_EVENTS;
        events.error = coreError;
        return events;
    }
};

// PipeWire keeps pointers to these tables and links the hooks into its own lists, so they need a
// fixed address for as long as the stream and core exist.
struct PipeWireConnection::Hooks {
    pw_stream_events streamEvents = Callbacks::streamEvents();
    pw_core_events coreEvents = Callbacks::coreEvents();
    spa_hook stream{};
    spa_hook core{};
};

PipeWireConnection::Lock::Lock(PipeWireConnection &connection) : m_loop(connection.m_threadLoop) {
    pw_thread_loop_lock(m_loop);
}

PipeWireConnection::Lock::~Lock() {
    pw_thread_loop_unlock(m_loop);
}

PipeWireConnection::PipeWireConnection() = default;

PipeWireConnection::~PipeWireConnection() {
    close();
}

pw_loop *PipeWireConnection::loop() const {
    return m_threadLoop ? pw_thread_loop_get_loop(m_threadLoop) : nullptr;
}

PipeWireConnection::Opened PipeWireConnection::open(const char *threadName, int fd,
                                                    PipeWireStreamListener &listener) {
    close();
    initPipeWire();
    m_listener = &listener;
    m_threadLoop = pw_thread_loop_new(threadName, nullptr);
    if (m_threadLoop == nullptr) {
        // errno is saved first because closing the descriptor may overwrite it.
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        errno = error;
        return Opened::NoThread;
    }
    m_context = pw_context_new(pw_thread_loop_get_loop(m_threadLoop), nullptr, 0);
    // If the context is null the thread is never started. Either way PipeWire has not been given
    // fd yet, so it is closed here.
    if (m_context == nullptr || pw_thread_loop_start(m_threadLoop) != 0) {
        const int error = errno;
        if (fd >= 0)
            ::close(fd);
        close();
        errno = error;
        return Opened::NoClientSide;
    }
    m_hooks = std::make_unique<Hooks>();
    int error = 0;
    {
        // The inner block drops the lock before close() below, which joins the loop thread and
        // would deadlock if that thread were waiting for the lock.
        Lock hold(*this);
        // pw_context_connect_fd takes the descriptor, also when it fails.
        m_core = fd >= 0 ? pw_context_connect_fd(m_context, fd, nullptr, 0)
                         : pw_context_connect(m_context, nullptr, 0);
        if (m_core != nullptr)
            pw_core_add_listener(m_core, &m_hooks->core, &m_hooks->coreEvents, m_listener);
        else
            error = errno;
    }
    // fd is not closed on this path: PipeWire has already taken it, and its number may belong to
    // another file by now.
    if (m_core == nullptr) {
        close();
        errno = error;
        return Opened::NoDaemon;
    }
    return Opened::Yes;
}

pw_stream *PipeWireConnection::createStream(const char *name, pw_properties *properties) {
    m_stream = pw_stream_new(m_core, name, properties);
    if (m_stream != nullptr)
        pw_stream_add_listener(m_stream, &m_hooks->stream, &m_hooks->streamEvents, m_listener);
    return m_stream;
}

spa_source *PipeWireConnection::addEvent(std::function<void()> call) {
    // A std::list keeps its elements in place as it grows, so the address handed to PipeWire stays
    // valid for later additions too.
    m_calls.push_back(std::move(call));
    spa_source *source = pw_loop_add_event(loop(), Callbacks::sourceCall, &m_calls.back());
    if (source != nullptr)
        m_sources.push_back(source);
    return source;
}

spa_source *PipeWireConnection::addTimer(std::function<void()> call) {
    m_calls.push_back(std::move(call));
    // The timer starts unarmed; the call runs only after the caller sets a time on the returned
    // source.
    spa_source *source = pw_loop_add_timer(loop(), Callbacks::sourceCall, &m_calls.back());
    if (source != nullptr)
        m_sources.push_back(source);
    return source;
}

void PipeWireConnection::close() {
    if (m_threadLoop)
        pw_thread_loop_stop(m_threadLoop);
    // The thread has ended: nothing below races with a callback.
    for (spa_source *source : m_sources)
        pw_loop_destroy_source(pw_thread_loop_get_loop(m_threadLoop), source);
    m_sources.clear();
    m_calls.clear();
    // The stream lives on the core and the core on the context, so they go in that order, with the
    // loop they all use after them.
    if (m_stream)
        pw_stream_destroy(m_stream);
    m_stream = nullptr;
    if (m_core)
        pw_core_disconnect(m_core);
    m_core = nullptr;
    if (m_context)
        pw_context_destroy(m_context);
    m_context = nullptr;
    if (m_threadLoop)
        pw_thread_loop_destroy(m_threadLoop);
    m_threadLoop = nullptr;
    // Last, because taking down the stream and core still touches the hooks.
    m_hooks.reset();
}
