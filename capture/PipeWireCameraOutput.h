#pragma once
// The picture as a camera for PipeWire readers (browsers, OBS Studio, GStreamer programs): a
// Video/Source node named like the loopback card, so no kernel module and no root are needed.
//
// The node offers one format per pixel format and size, each with a fixed size and the one
// fixed rate it delivers (kFrameRate): YUY2 first (what browsers read), then BGRx, the output
// size first in each. Browsers (the WebRTC PipeWire camera that Chromium and Firefox share) keep
// only formats with a fixed size, and read a rate range's lower end as its top rate, so no
// choice or range is offered.
//
// The node drives its own graph at kFrameRate: it sends one picture in each 1/kFrameRate slot.
// A frame handed to publish() wakes the PipeWire thread, which converts it into the format the
// reader chose and sends it at once when its slot is still free (else at the start of the
// next); a slot in which no new frame came gets the last picture again, late in the slot, so
// readers receive the advertised rate also while the idle picture shows or the camera is
// slower.
//
// Without a PipeWire daemon start() costs one log line and returns -1; the rest of the program
// is not affected. The log hook may be called from the PipeWire thread.
#include "capture/BgrxConverter.h"
#include "capture/CameraOutput.h"
#include "capture/LatestFrameHandOff.h"
#include "capture/PipeWireConnection.h"
#include "capture/YuyvConverter.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct spa_source;

class PipeWireCameraOutput : public CameraOutput, private PipeWireStreamListener {
public:
    using LogHook = std::function<void(const std::string &)>;
    static constexpr const char *kNodeName = "Vantorelle直播伴侣";
    static constexpr int kMaxSide = LatestFrameHandOff::kMaxSide;
    // Frames a second the node sends and advertises: the engine's camera and screen loops make
    // one frame each 50 ms at most (kFramePeriod in engine/CameraLoop.cpp, ScreenLoop.cpp).
    static constexpr int kFrameRate = 20;
    // The output sizes the node offers besides the preferred one.
    static constexpr int kLargeWidth = 1280, kLargeHeight = 720;
    static constexpr int kSmallWidth = 640, kSmallHeight = 480;

    explicit PipeWireCameraOutput(LogHook log = {});
    ~PipeWireCameraOutput() override;
    PipeWireCameraOutput(const PipeWireCameraOutput &) = delete;
    PipeWireCameraOutput &operator=(const PipeWireCameraOutput &) = delete;

    // The size the node offers first (the program's output size). Readers may still pick the
    // other of 640 x 480 and 1280 x 720; frames are scaled to what they chose. Takes effect at
    // the next start.
    void setPreferredSize(int width, int height);

    // Connects to the session's PipeWire daemon and creates the node. 0 once the node exists
    // (also when already running), -1 without PipeWire (logged).
    int start() override;
    int publish(const unsigned char *bgrBottomUp, int width, int height) override;
    void stop() override;
    // False before start, after stop and after the daemon went away.
    bool isRunning() const override { return m_running.load(); }
    // "PipeWire node 42", empty while not running.
    std::string describe() const override;

    // The node's name as readers list it, and its id in the graph (0 while not running).
    std::string nodeName() const { return kNodeName; }
    std::uint32_t nodeId() const { return m_nodeId.load(); }
    // The size and format the reader chose ("BGRx", "YUY2"); empty until a reader connected.
    std::string negotiatedFormat() const;

private:
    void onStateChanged(int state, const char *error) override;
    void onFormatChanged(const struct spa_pod *format) override;
    void onProcess() override;
    void onCoreError(std::uint32_t id, int result, const char *message) override;
    void onNewFrame();
    void onTimer();
    // Sends a picture when the current slot is due one, and sets the timer for the next moment
    // one may be due.
    void pace();
    // Takes the newest frame (if any) and converts it into m_converted at the reader's size.
    bool refreshConverted();
    void releaseAll();
    void log(const std::string &line) const;

    LogHook m_log;
    int m_preferredWidth = 1280;
    int m_preferredHeight = 720;

    std::atomic<bool> m_running{false};
    std::atomic<std::uint32_t> m_nodeId{0};

    // Wakes the PipeWire thread for each frame handed over.
    LatestFrameHandOff m_handOff;
    mutable std::mutex m_lock; // guards the format text
    std::string m_formatText;

    // Opened by start, closed by stop; used by the PipeWire thread while the node lives.
    PipeWireConnection m_connection;
    pw_stream *m_stream = nullptr;
    spa_source *m_newFrameEvent = nullptr;
    spa_source *m_timer = nullptr;

    // PipeWire thread only.
    bool m_streaming = false;
    bool m_failed = false;
    std::uint32_t m_format = 0; // spa_video_format the reader chose, 0 before
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    std::vector<unsigned char> m_working;
    int m_workingWidth = 0;
    int m_workingHeight = 0;
    std::vector<unsigned char> m_converted; // the last frame in the reader's format, or empty
    std::chrono::steady_clock::time_point m_slotStart; // the current 1/kFrameRate slot
    bool m_sentInSlot = false;
    bool m_newFrame = false; // a frame came that has not been sent yet
    std::uint64_t m_sequence = 0;
    BgrxConverter m_bgrx;
    YuyvConverter m_yuyv;
};
