// Cost of the sample callback on the camera's thread (effect chain empty: the size checks, the
// lock and the widening into the output frame) as a ratio to a plain copy of the output frame,
// both measured in the same iterations.
//
//   callback_ratio = BufferCB / memcpy of the 4-byte output frame
#include "capture/CCaptureVideo.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void BM_SampleCallbackAgainstCopy(benchmark::State &state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width == 1280 ? 720 : 480;
    CCaptureVideo capture;
    capture.initGraph(640, 480);
    capture.setFrameSize(width, height);
    std::vector<unsigned char> camera(static_cast<std::size_t>(width) * height * 3, 90);
    const std::size_t outputBytes = static_cast<std::size_t>(width) * height * 4;
    std::vector<unsigned char> source(outputBytes, 77), target(outputBytes);
    double copyTime = 0, callbackTime = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::memcpy(target.data(), source.data(), outputBytes);
        benchmark::ClobberMemory();
        const auto copied = Clock::now();
        capture.BufferCB(0.0, camera.data(), static_cast<long>(camera.size()));
        benchmark::ClobberMemory();
        const auto called = Clock::now();
        copyTime += seconds(start, copied);
        callbackTime += seconds(copied, called);
        state.SetIterationTime(seconds(copied, called));
    }
    state.counters["copy_ms"] = 1000 * copyTime / state.iterations();
    state.counters["callback_ms"] = 1000 * callbackTime / state.iterations();
    state.counters["callback_ratio"] = callbackTime / copyTime;
}
BENCHMARK(BM_SampleCallbackAgainstCopy)
    ->Arg(640)
    ->Arg(1280)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
