// One pass of the desktop region loop at 1280 x 720 (grab through the X server, fit into
// 640 x 480, turn bottom-up, copy into the frame buffer) against a plain copy of a 1280 x 720
// frame. Needs an X display (run under xvfb-run).
#include "ui/capture/ScreenFit.h"
#include "ui/capture/ScreenGrabber.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr std::size_t kFrameBytes = std::size_t(kWidth) * kHeight * 4;
constexpr std::size_t kScreenFrameBytes = 640u * 480u * 4u;

void PlainFrameCopy(benchmark::State &state) {
    std::vector<unsigned char> source(kFrameBytes, 7), target(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
}

void GrabOnly(benchmark::State &state) {
    ScreenGrabber grabber;
    for (auto _ : state)
        benchmark::DoNotOptimize(grabber.grab(QRect(0, 0, kWidth, kHeight)));
    state.SetLabel(grabber.method().toStdString());
}

void GrabFitAndPublish(benchmark::State &state) {
    ScreenGrabber grabber;
    std::vector<unsigned char> screenFrame(kScreenFrameBytes);
    for (auto _ : state) {
        const QImage grab = grabber.grab(QRect(0, 0, kWidth, kHeight));
        const QImage published = ScreenFit::letterboxed(grab).mirrored(false, true);
        std::memcpy(screenFrame.data(), published.constBits(), kScreenFrameBytes);
        benchmark::ClobberMemory();
    }
    state.SetLabel(grabber.method().toStdString());
}

BENCHMARK(PlainFrameCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(GrabOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(GrabFitAndPublish)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
