#pragma once
// Shared pieces of the capture tests: a capture object on a replayed camera, frame pixel access
// and waiting for something another thread does.
#include "EffectManager.h"
#include "ReplayFrames.h"
#include "ReplayVideoIo.h"
#include "capture/AudioSources.h"
#include "capture/CCaptureVideo.h"
#include "capture/MicrophoneLookup.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace capturetest {

inline std::string replayFile(const std::string &name) {
    return std::string(VH_CAPTURE_REPLAY_DIR) + "/" + name;
}

inline std::shared_ptr<ReplayVideoIo> replay(const std::string &text) {
    std::string error;
    auto io = ReplayVideoIo::fromText(text, &error);
    EXPECT_TRUE(io) << error;
    return io;
}

// A sound system with nothing in it, so that no test depends on the machine's.
class NoAudio : public AudioSources {
public:
    int listServerSources(std::vector<AudioSourceInfo> &) override { return -1; }
    int listDriverInputs(std::vector<AudioSourceInfo> &) override { return -1; }
};

inline std::unique_ptr<CCaptureVideo> captureOn(std::shared_ptr<VideoIo> io) {
    auto capture = std::make_unique<CCaptureVideo>(std::move(io));
    capture->initGraph(640, 480);
    return capture;
}

// The 4-byte pixel at (x, y) counted from the top-left of the picture, in a bottom-up frame.
inline const unsigned char *pixelAt(const FrameBuffer &frame, int width, int height, int x, int y) {
    return frame.get() + (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
}

inline bool near(const unsigned char *pixel, ReplayColour colour, int tolerance) {
    return std::abs(pixel[0] - colour.blue) <= tolerance &&
           std::abs(pixel[1] - colour.green) <= tolerance &&
           std::abs(pixel[2] - colour.red) <= tolerance && pixel[3] == 255;
}

inline bool waitFor(const std::function<bool()> &condition, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace capturetest
