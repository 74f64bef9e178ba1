// Cost of the virtual camera for one 1280 x 720 feed frame, as ratios to a plain copy of the
// same frame measured in the same iterations:
//
//   convert_write_ratio = YUYV conversion + write to a replayed loopback device / memcpy
//   publish_ratio       = the caller's share, VirtualCameraOutput::publish / memcpy
#include "ReplayLoopbackIo.h"
#include "capture/LoopbackWriter.h"
#include "capture/VirtualCameraOutput.h"
#include "capture/YuyvConverter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
// One frame is 1280 * 720 * 3 = 2,764,800 bytes, three per pixel. Both benchmarks use this size
// for the plain copy and for the source picture.
constexpr int kWidth = 1280, kHeight = 720;
constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 3;

// Text from which the replayed device is built. The path on its first line has to match the one
// given to writer.open below, or that benchmark is skipped.
const char *const kMachine = "device /dev/video10\n"
                             "  driver v4l2 loopback\n"
                             "  card Vantorelle直播伴侣\n"
                             "  capabilities 0x85200002\n"
                             "  device_caps 0x05200002\n";

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// Builds the same picture on every run, so runs stay comparable. The multiplication alone would
// repeat every 256 bytes; the shifted term changes the pattern every 2048 bytes. Byte 2048, for
// example, has a product of 14336, whose low byte is 0, and the XOR with 1 makes it 1.
std::vector<unsigned char> testFrame() {
    std::vector<unsigned char> frame(kFrameBytes);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>((i * 7) ^ (i >> 11));
    return frame;
}

void BM_ConvertAndWriteAgainstCopy(benchmark::State &state) {
    auto io = ReplayLoopbackIo::fromText(kMachine);
    LoopbackWriter writer(io);
    // The order matters: the null test stops the chain before the device is touched, and negotiate
    // runs only on an opened device. The sizes read from the writer further down depend on both
    // having returned 0.
    if (!io || writer.open("/dev/video10") != 0 || writer.negotiate(kWidth, kHeight) != 0) {
        state.SkipWithError("replayed device refused");
        return;
    }
    YuyvConverter converter;
    const auto source = testFrame();
    // The output buffer takes its size from the negotiated format, not from kFrameBytes, since the
    // converter fills it with the writer's own width, height and line length.
    std::vector<unsigned char> copy(kFrameBytes), yuyv(writer.frameBytes());
    double copyTime = 0, outputTime = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::memcpy(copy.data(), source.data(), kFrameBytes);
        // Makes the compiler treat memory as read and changed, so the copy, whose result nothing
        // uses, is not dropped.
        benchmark::ClobberMemory();
        // One clock reading ends the copy and starts the conversion, so no time falls between the
        // two shares.
        const auto copied = Clock::now();
        converter.convert(source.data(), kWidth, kHeight, yuyv.data(), writer.width(),
                          writer.height(), writer.bytesPerLine());
        writer.writeFrame(yuyv.data());
        benchmark::ClobberMemory();
        const auto written = Clock::now();
        copyTime += seconds(start, copied);
        outputTime += seconds(copied, written);
        // With UseManualTime the reported time is only what is passed here, so the reference copy
        // stays out of it.
        state.SetIterationTime(seconds(copied, written));
    }
    state.counters["copy_ms"] = 1000 * copyTime / state.iterations();
    state.counters["convert_write_ms"] = 1000 * outputTime / state.iterations();
    state.counters["convert_write_ratio"] = outputTime / copyTime;
}
BENCHMARK(BM_ConvertAndWriteAgainstCopy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PublishAgainstCopy(benchmark::State &state) {
    auto io = ReplayLoopbackIo::fromText(kMachine);
    VirtualCameraOutput output(io);
    if (!io || output.start() != 0) {
        state.SkipWithError("replayed device refused");
        return;
    }
    const auto source = testFrame();
    std::vector<unsigned char> copy(kFrameBytes);
    double copyTime = 0, publishTime = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::memcpy(copy.data(), source.data(), kFrameBytes);
        benchmark::ClobberMemory();
        const auto copied = Clock::now();
        // Only the time until publish returns is counted; work that the output does on another
        // thread shows up here only as far as it slows this one.
        output.publish(source.data(), kWidth, kHeight);
        const auto published = Clock::now();
        copyTime += seconds(start, copied);
        publishTime += seconds(copied, published);
        state.SetIterationTime(seconds(copied, published));
    }
    state.counters["copy_ms"] = 1000 * copyTime / state.iterations();
    state.counters["publish_ms"] = 1000 * publishTime / state.iterations();
    state.counters["publish_ratio"] = publishTime / copyTime;
}
BENCHMARK(BM_PublishAgainstCopy)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
