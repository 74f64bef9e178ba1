#pragma once
// Shared pieces of the virtual-camera tests: feed pictures of known colours, the YUYV values
// those colours must turn into, and a log hook that keeps its lines.
#include "ReplayLoopbackIo.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace loopbacktest {

inline std::string machineFile() {
    return std::string(VH_CAPTURE_REPLAY_DIR) + "/loopback-machine.replay";
}

inline std::shared_ptr<ReplayLoopbackIo> machine() {
    std::string error;
    auto io = ReplayLoopbackIo::fromText(
        [] {
            std::string text;
            std::FILE *file = std::fopen(machineFile().c_str(), "rb");
            if (file == nullptr)
                return text;
            char chunk[4096];
            std::size_t got;
            while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
                text.append(chunk, got);
            std::fclose(file);
            return text;
        }(),
        &error);
    EXPECT_TRUE(io) << error;
    return io;
}

struct Bgr {
    int blue, green, red;
};

struct Yuv {
    int y, u, v;
};

// BT.601 studio range, computed independently of the scaler.
inline Yuv studioYuv(Bgr c) {
    const double r = c.red / 255.0, g = c.green / 255.0, b = c.blue / 255.0;
    return {static_cast<int>(std::lround(16 + 65.481 * r + 128.553 * g + 24.966 * b)),
            static_cast<int>(std::lround(128 - 37.797 * r - 74.203 * g + 112.0 * b)),
            static_cast<int>(std::lround(128 + 112.0 * r - 93.786 * g - 18.214 * b))};
}

// A feed picture (rows bottom-up) whose upper rows, as seen on screen, are `top` and whose
// lower rows from `splitRow` down are `bottom`.
inline std::vector<unsigned char> feedPicture(int width, int height, Bgr top, Bgr bottom,
                                              int splitRow) {
    std::vector<unsigned char> picture(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        const Bgr c = y < splitRow ? top : bottom;
        unsigned char *row = picture.data() + static_cast<std::size_t>(height - 1 - y) * width * 3;
        for (int x = 0; x < width; ++x) {
            row[x * 3] = static_cast<unsigned char>(c.blue);
            row[x * 3 + 1] = static_cast<unsigned char>(c.green);
            row[x * 3 + 2] = static_cast<unsigned char>(c.red);
        }
    }
    return picture;
}

inline std::vector<unsigned char> solidPicture(int width, int height, Bgr c) {
    return feedPicture(width, height, c, c, height);
}

// The Y of pixel x and the U and V of its pair in a top-down YUYV frame.
inline Yuv yuyvAt(const unsigned char *frame, int stride, int x, int y) {
    const unsigned char *pair = frame + static_cast<std::size_t>(y) * stride + (x / 2) * 4;
    return {pair[(x % 2) * 2], pair[1], pair[3]};
}

inline ::testing::AssertionResult nearYuv(Yuv actual, Yuv expected, int tolerance) {
    if (std::abs(actual.y - expected.y) <= tolerance &&
        std::abs(actual.u - expected.u) <= tolerance &&
        std::abs(actual.v - expected.v) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "YUV " << actual.y << "/" << actual.u << "/" << actual.v << ", expected "
           << expected.y << "/" << expected.u << "/" << expected.v;
}

class LogLines {
public:
    std::function<void(const std::string &)> hook() {
        return [this](const std::string &line) {
            std::lock_guard<std::mutex> hold(m_lock);
            m_lines.push_back(line);
        };
    }
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_lines;
    }
    void clear() {
        std::lock_guard<std::mutex> hold(m_lock);
        m_lines.clear();
    }
    int containing(const std::string &part) const {
        int count = 0;
        for (const std::string &line : lines())
            count += line.find(part) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

} // namespace loopbacktest
