// One camera-loop iteration without beauty at 1280 x 720 (the capture's frame taken by a swap
// of buffers, preview picture, feed and last frame), against a plain copy of the same frame; the
// output sink's publishing of one frame through a real sink (feed objects under a private
// prefix, no virtual-camera device); and the bytes each stage of a camera frame writes.
#include "capture/VideoOutputIo.h"
#include "engine/FrameFeed.h"
#include "engine/FramePixels.h"
#include "engine/OutputSink.h"
#include "engine/PreviewPictureMaker.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr std::size_t kFrameBytes = static_cast<std::size_t>(kWidth) * kHeight * 4;

struct Buffers {
    std::vector<unsigned char> capture = std::vector<unsigned char>(kFrameBytes);
    std::vector<unsigned char> working = std::vector<unsigned char>(kFrameBytes);
    std::vector<unsigned char> feed = std::vector<unsigned char>(kFrameBytes / 4 * 3);
    std::vector<unsigned char> last = std::vector<unsigned char>(kFrameBytes);
    Buffers() {
        for (std::size_t i = 0; i < capture.size(); ++i)
            capture[i] = static_cast<unsigned char>(i * 31 + (i >> 12));
    }
};

void PlainFrameCopy(benchmark::State &state) {
    Buffers buffers;
    for (auto _ : state) {
        std::memcpy(buffers.working.data(), buffers.capture.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

// The same copy with the frames out of cache, as a loop meets them: it rotates through more
// frame pairs than the caches hold.
void PlainFrameCopyFromMemory(benchmark::State &state) {
    constexpr int kPairs = 12;
    std::vector<std::vector<unsigned char>> sources(kPairs,
                                                    std::vector<unsigned char>(kFrameBytes, 1));
    std::vector<std::vector<unsigned char>> targets(kPairs,
                                                    std::vector<unsigned char>(kFrameBytes, 2));
    int next = 0;
    for (auto _ : state) {
        std::memcpy(targets[next].data(), sources[next].data(), kFrameBytes);
        benchmark::ClobberMemory();
        next = (next + 1) % kPairs;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

void CameraIterationWithoutBeauty(benchmark::State &state) {
    Buffers buffers;
    PreviewPictureMaker preview(kWidth, kHeight);
    QImage shown; // what the preview widget holds between iterations
    for (auto _ : state) {
        // The loop takes the capture's frame by a swap of buffers, as CSampleGrabberCB hands it.
        buffers.working.swap(buffers.capture);
        shown = preview.make(buffers.working.data());
        copyFrameOutside(buffers.working.data(), kWidth, kHeight, PipBox{}, buffers.feed.data(),
                         buffers.last.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kFrameBytes));
}

// The stages of one iteration on their own, to see where the time goes.
void StagePreviewPicture(benchmark::State &state) {
    Buffers buffers;
    PreviewPictureMaker preview(kWidth, kHeight);
    QImage shown;
    for (auto _ : state) {
        shown = preview.make(buffers.capture.data());
        benchmark::ClobberMemory();
    }
}

void StagePublishFeedAndLastFrame(benchmark::State &state) {
    Buffers buffers;
    for (auto _ : state) {
        copyFrameOutside(buffers.capture.data(), kWidth, kHeight, PipBox{}, buffers.feed.data(),
                         buffers.last.data());
        benchmark::ClobberMemory();
    }
}

// A machine without video output devices: the sink's virtual camera stays off.
class NoOutputDevices : public VideoOutputIo {
public:
    std::vector<std::string> listNodes() override { return {}; }
    int open(const std::string &) override { return -1; }
    int close(int) override { return 0; }
    int ioctl(int, unsigned long, void *) override { return -1; }
    ssize_t write(int, const void *, std::size_t) override { return -1; }
};

void StageSinkPublishMain(benchmark::State &state) {
    Buffers buffers;
    OutputSink sink(std::make_shared<NoOutputDevices>());
    const OutputGeometry out = OutputGeometry::large();
    for (auto _ : state) {
        sink.publishMain(buffers.capture.data(), out, PipBox{}, QImage());
        benchmark::ClobberMemory();
    }
}

// What one camera frame at 1280 x 720 writes, stage by stage, from the sizes the stages use.
void printBytesWritten() {
    PreviewPictureMaker preview(kWidth, kHeight);
    std::vector<unsigned char> frame(kFrameBytes, 0x40);
    const QImage picture = preview.make(frame.data());
    struct Stage {
        const char *name;
        std::size_t bytes;
    };
    // The camera's YUYV picture is converted straight into a 4-byte frame of the capture's (the
    // mirror's turn drawn on the way), the rest of the effect chain draws there (text and
    // pendants on their regions), and the loop takes that frame by a swap; the preview is the
    // 640 x 360 band of its letterbox; the loopback camera's worker converts from the feed's
    // picture in place.
    const Stage stages[] = {
        {"capture conversion into the camera's frame (BGRA)", kFrameBytes},
        {"preview picture (band between the bars)",
         static_cast<std::size_t>(picture.bytesPerLine()) * (kHeight / 2)},
        {"output sink: the feed object, drawn in its mapping (BGR)", FrameFeed::kLargeBytes},
        {"virtual camera: the frame handed to its worker (lent)", 0},
        {"virtual camera: YUYV conversion", static_cast<std::size_t>(kWidth) * kHeight * 2},
        {"virtual camera: the device (write)", static_cast<std::size_t>(kWidth) * kHeight * 2},
    };
    std::size_t total = 0;
    std::printf("bytes written per camera frame at %d x %d, by stage (effects not counted):\n",
                kWidth, kHeight);
    for (const Stage &stage : stages) {
        std::printf("  %-52s %10zu\n", stage.name, stage.bytes);
        total += stage.bytes;
    }
    std::printf("  %-52s %10zu\n", "total", total);
}

} // namespace

BENCHMARK(StageSinkPublishMain)->Unit(benchmark::kMicrosecond);
BENCHMARK(StagePreviewPicture)->Unit(benchmark::kMicrosecond);
BENCHMARK(StagePublishFeedAndLastFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainFrameCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlainFrameCopyFromMemory)->Unit(benchmark::kMicrosecond);
BENCHMARK(CameraIterationWithoutBeauty)->Unit(benchmark::kMicrosecond);

// Prints the ratio of the iteration to the plain copy, measured in this run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const double perIteration = run.GetAdjustedRealTime();
            if (run.benchmark_name() == "PlainFrameCopy")
                m_copy = perIteration;
            else if (run.benchmark_name() == "PlainFrameCopyFromMemory")
                m_coldCopy = perIteration;
            else if (run.benchmark_name() == "CameraIterationWithoutBeauty" && m_copy > 0) {
                std::printf("camera iteration / plain frame copy (cached): %.2f (goal: within 3)\n",
                            perIteration / m_copy);
                std::printf("camera iteration / plain frame copy (from memory): %.2f\n",
                            perIteration / m_coldCopy);
            }
        }
    }

private:
    double m_copy = 0;
    double m_coldCopy = 0;
};

int main(int argc, char **argv) {
    // The sink's feed objects under names of this run only.
    const std::string prefix = "vhenginebench" + std::to_string(getpid()) + "_";
    setenv("VH_SHM_PREFIX", prefix.c_str(), 1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    printBytesWritten();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return 0;
}
