// The status line's arithmetic: two readings of the engine's totals give the frame rate and the
// CPU each frame cost, and readings that cannot be compared give nothing rather than nonsense.
#include "engine/OutputCounters.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 kSecond = 1000000000;

OutputCounters reading(quint64 frames, qint64 cpuNs, qint64 wallNs) {
    OutputCounters counters;
    counters.frames = frames;
    counters.cpuNs = cpuNs;
    counters.wallNs = wallNs;
    return counters;
}

struct Case {
    const char *what;
    OutputCounters earlier;
    OutputCounters later;
    double framesPerSecond;
    double cpuMsPerFrame;
};

TEST(OutputCounters, RateBetweenTwoReadings) {
    const Case cases[] = {
        {"20 frames in one second, 224 ms CPU", reading(100, 3 * kSecond, 5 * kSecond),
         reading(120, 3 * kSecond + 224000000, 6 * kSecond), 20.0, 11.2},
        {"a reading late by half a second", reading(0, 0, 0),
         reading(30, 300000000, kSecond + kSecond / 2), 20.0, 10.0},
        {"no frame: CPU is not shared out", reading(7, 0, 0), reading(7, kSecond / 10, kSecond),
         0.0, 0.0},
        {"no time passed", reading(7, 0, kSecond), reading(9, 10, kSecond), 0.0, 0.0},
        {"frames went back (another run)", reading(500, 0, 0), reading(10, 10, kSecond), 0.0, 0.0},
        {"CPU went back", reading(0, kSecond, 0), reading(10, 0, kSecond), 0.0, 0.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const OutputCounters::Rate rate = c.later.rateSince(c.earlier);
        EXPECT_NEAR(rate.framesPerSecond, c.framesPerSecond, 1e-9);
        EXPECT_NEAR(rate.cpuMsPerFrame, c.cpuMsPerFrame, 1e-9);
    }
}

} // namespace
