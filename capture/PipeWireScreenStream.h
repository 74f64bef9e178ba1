#pragma once
// Reads the pictures of a PipeWire node (the screen or window the portal handed out) on a
// PipeWire thread of its own and keeps the newest one for whoever asks, as blue, green, red and
// a padding byte per pixel, rows top-down.
//
// The connection is the one the portal opened for us (a file descriptor), so the stream sees
// only what the user agreed to share. A stream that ends (the user stopped sharing, the daemon
// went away) costs one log line; latest() then keeps answering with the last picture.
//
// The portal names the node by its id; the session manager links a target given by its
// serial. The serial is looked up on the portal's connection, and the stream asks to be linked
// to that node alone: never moved to another source when it goes away, and never to a node
// of this program's own (its camera would show the program its own output).
#include "capture/PipeWireConnection.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct pw_stream;
struct spa_buffer;
struct spa_pod;

class PipeWireScreenStream : private PipeWireStreamListener {
public:
    using LogHook = std::function<void(const std::string &)>;
    static constexpr int kMaxSide = 8192;

    struct Frame {
        std::vector<unsigned char> bgrx; // width * 4 bytes per row, no row gaps
        int width = 0;
        int height = 0;
        std::uint64_t sequence = 0; // counts pictures received; 0 before the first
    };

    explicit PipeWireScreenStream(LogHook log = {});
    ~PipeWireScreenStream() override;
    PipeWireScreenStream(const PipeWireScreenStream &) = delete;
    PipeWireScreenStream &operator=(const PipeWireScreenStream &) = delete;

    // Takes the descriptor (closed here in every case; -1 connects to the session's daemon) and
    // asks for the node's pictures. 0 when the stream connected, -1 otherwise (logged): also
    // when the node is not visible on that connection or is one of this program's own.
    int start(int pipeWireFd, std::uint32_t nodeId);
    void stop();
    bool isRunning() const { return m_running.load(); }

    // Copies the newest picture into `out` unless it already holds it (same sequence). False
    // while no picture arrived yet.
    bool latest(Frame &out) const;

private:
    void onStateChanged(int state, const char *error) override;
    void onFormatChanged(const spa_pod *format) override;
    void onProcess() override;
    // Takes the picture of one buffer into m_frame, cut to its crop region, as BGRx.
    void copyPicture(const spa_buffer &buffer);
    void releaseAll();
    void log(const std::string &line) const;

    LogHook m_log;
    std::atomic<bool> m_running{false};

    mutable std::mutex m_lock; // guards m_frame
    Frame m_frame;

    PipeWireConnection m_connection;
    pw_stream *m_stream = nullptr;

    // PipeWire thread only.
    std::uint32_t m_format = 0;
    int m_bytesPerPixel = 0;
    int m_width = 0;
    int m_height = 0;
    std::string m_nodeText; // "node 39 (serial 52)", for the log
};
