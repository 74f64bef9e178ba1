#pragma once
// One connection to PipeWire and the named thread that runs it: the thread loop, the context,
// the core, the stream made on it and the event sources added to its loop, all owned here.
// Every callback runs on that thread. close() ends the thread (joined) before anything is
// taken down, so no callback races with the teardown.
//
// Calls into PipeWire from other threads hold the loop's lock (Lock).
#include "capture/PipeWireStreamListener.h"

#include <functional>
#include <list>
#include <memory>

struct pw_thread_loop;
struct pw_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_properties;
struct spa_source;

class PipeWireConnection {
public:
    enum class Opened { Yes, NoThread, NoClientSide, NoDaemon };

    // Holds the loop's lock for its lifetime.
    class Lock {
    public:
        explicit Lock(PipeWireConnection &connection);
        ~Lock();
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pw_thread_loop *m_loop;
    };

    PipeWireConnection();
    ~PipeWireConnection();
    PipeWireConnection(const PipeWireConnection &) = delete;
    PipeWireConnection &operator=(const PipeWireConnection &) = delete;

    // Starts the thread `threadName` and connects through `fd` (taken in every case) or, with
    // -1, to the session's daemon; the daemon's errors go to `listener`. What failed, with
    // errno set, otherwise Yes. A failed open leaves nothing behind.
    Opened open(const char *threadName, int fd, PipeWireStreamListener &listener);
    // Ends the thread, then takes down the stream, the sources, the core and the context.
    // Safe at any time, also twice.
    void close();
    bool isOpen() const { return m_threadLoop != nullptr; }

    // The connection's stream, reporting to the listener given to open. Null with errno set
    // on failure. Called with the Lock held, once per open.
    pw_stream *createStream(const char *name, pw_properties *properties);
    // Sources on the loop whose call runs on the connection's thread. Null on failure.
    // Called with the Lock held.
    spa_source *addEvent(std::function<void()> call);
    spa_source *addTimer(std::function<void()> call);

    pw_thread_loop *threadLoop() const { return m_threadLoop; }
    pw_loop *loop() const;
    pw_stream *stream() const { return m_stream; }
    // The connection itself, for asking the daemon about its objects. Used with the Lock held.
    pw_core *core() const { return m_core; }

    struct Callbacks;

private:
    struct Hooks;

    PipeWireStreamListener *m_listener = nullptr;
    pw_thread_loop *m_threadLoop = nullptr;
    pw_context *m_context = nullptr;
    pw_core *m_core = nullptr;
    pw_stream *m_stream = nullptr;
    std::unique_ptr<Hooks> m_hooks;
    std::list<std::function<void()>> m_calls; // what the sources call; they point in here
    std::list<spa_source *> m_sources;
};
