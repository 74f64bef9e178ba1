#pragma once
// The picture as a camera for other programs: every frame published to the feed also goes to
// a v4l2loopback device, so browsers, video calls and streaming tools can pick it.
//
// publish() only copies the frame into the hand-off (LatestFrameHandOff), lend() only notes
// where it is; a worker of this object converts it to YUYV and writes it, so the caller's frame
// loop never waits for the device.
// When no new frame arrives for a while (no source runs, the idle picture shows), the worker writes
// the last frame again at a low rate so readers keep receiving pictures.
//
// A machine without a loopback device, or a device that goes away, costs one log line; the
// rest of the program is not affected. The log hook may be called from the worker thread.
#include "capture/CameraOutput.h"
#include "capture/LatestFrameHandOff.h"
#include "capture/LoopbackWriter.h"
#include "capture/VideoOutputIo.h"
#include "capture/YuyvConverter.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class VirtualCameraOutput : public CameraOutput {
public:
    using LogHook = std::function<void(const std::string &)>;
    // The card label the device is best loaded with; any other free loopback node also works.
    static constexpr const char *kPreferredCard = "Vantorelle直播伴侣";
    static constexpr int kRepeatMs = 200;
    static constexpr int kMaxSide = LatestFrameHandOff::kMaxSide;

    // Null io: the machine's own devices.
    explicit VirtualCameraOutput(std::shared_ptr<VideoOutputIo> io = nullptr, LogHook log = {});
    ~VirtualCameraOutput() override;
    VirtualCameraOutput(const VirtualCameraOutput &) = delete;
    VirtualCameraOutput &operator=(const VirtualCameraOutput &) = delete;

    // Finds and opens the device and starts the worker. 0 when frames will go to a device
    // (also when already running), -1 when there is none (logged).
    int start() override;
    // Hands over a frame of 3 bytes per pixel (blue, green, red), rows bottom-up, no row gaps.
    // Returns at once; only the newest frame not yet written is kept. -1 when the output does
    // not run or the size is unusable (not positive, odd width, larger than kMaxSide).
    int publish(const unsigned char *bgrBottomUp, int width, int height) override;
    // The same for a frame that stays the caller's: the worker converts straight from it while
    // holding `guard`, so nothing is copied. The frame must stay valid while the output runs,
    // and the caller writes it only while holding `guard`.
    int lend(const unsigned char *bgrBottomUp, int width, int height, std::mutex &guard);
    // Ends the worker and closes the device. Safe to call at any time, also twice.
    void stop() override;

    // False before start, after stop and after the device went away.
    bool isRunning() const override { return m_running.load(); }
    // The node written to ("/dev/video9"), empty when none.
    std::string devicePath() const;
    // The device node while frames go to it, as devicePath().
    std::string describe() const override { return devicePath(); }
    // How long the device may go without a new frame before the last one is written again.
    // Takes effect at the next start.
    void setRepeatInterval(std::chrono::milliseconds interval) { m_repeat = interval; }

private:
    void run();
    // Converts a new frame (read under `guard` when one is given) and writes it, negotiating
    // first when its size changed.
    int writeNewFrame(const unsigned char *frame, int width, int height, std::mutex *guard);
    void giveUp(const std::string &why);
    void log(const std::string &line) const;

    std::shared_ptr<VideoOutputIo> m_io;
    LogHook m_log;
    std::chrono::milliseconds m_repeat{kRepeatMs};

    std::atomic<bool> m_running{false};
    std::thread m_worker;
    LatestFrameHandOff m_handOff;
    mutable std::mutex m_lock; // guards m_path
    std::string m_path;

    // Worker only (and start/stop while no worker runs).
    LoopbackWriter m_writer;
    YuyvConverter m_converter;
    std::vector<unsigned char> m_working;
    std::vector<unsigned char> m_yuyv;
    int m_sourceWidth = 0; // the frame size the device was last negotiated for
    int m_sourceHeight = 0;
};
