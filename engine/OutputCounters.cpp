/*
 * Turns two readings of running totals into a frame rate and a CPU cost per frame.
 */
#include "engine/OutputCounters.h"

OutputCounters::Rate OutputCounters::rateSince(const OutputCounters &earlier) const {
    Rate rate;
    if (wallNs <= earlier.wallNs || frames < earlier.frames || cpuNs < earlier.cpuNs)
        return rate;
    const double frameCount = static_cast<double>(frames - earlier.frames);
    // 30 frames over 500,000,000 ns give 60 frames per second.
    rate.framesPerSecond = frameCount * 1e9 / static_cast<double>(wallNs - earlier.wallNs);
    if (frameCount > 0)
        rate.cpuMsPerFrame = static_cast<double>(cpuNs - earlier.cpuNs) / 1e6 / frameCount;
    return rate;
}
