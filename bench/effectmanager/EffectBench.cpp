// Cost of the effect chain and of publishing a frame, each as a ratio to a plain copy of the
// same frame measured in the same iterations.
//
//   chain_ratio   = (copy + DoFilter with mirror, scrolling subtitle, three pendants) / copy
//   publish_ratio = dropping alpha into the feed / memcpy of the published bytes
#include "EffectManager.h"
#include "OverlayFilter.h"
#include "PictureCache.h"
#include "effects/PendantDefinitions.h"
#include "engine/FrameFeed.h"
#include "platform/SharedMemory.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A 1280 x 720 bottom-up camera-like frame made from the test portrait when present.
std::vector<unsigned char> cameraFrame() {
    // The flat value 90 is the fallback picture: it remains when the variable is unset or the
    // portrait cannot be read.
    std::vector<unsigned char> bytes(1280 * 720 * 3, 90);
    if (const char *shared = std::getenv("VH_TESTDATA_DIR")) {
        const cv::Mat portrait = cv::imread(std::string(shared) + "/astronaut.png");
        if (!portrait.empty()) {
            // This Mat borrows the vector's memory. Because its size and type already match what
            // resize produces, OpenCV writes in place and the result lands in bytes. With a
            // different size or type it would allocate its own buffer and the vector would stay
            // grey.
            cv::Mat frame(720, 1280, CV_8UC3, bytes.data());
            cv::resize(portrait, frame, frame.size());
            // Flip code 0 reverses the order of the rows, which gives the bottom-up layout that
            // image.rowOrder declares in the benchmark.
            cv::flip(frame, frame, 0);
        }
    }
    return bytes;
}

// Fills a manager with the chain to be timed: a mirror, a scrolling subtitle and three pendants.
// It returns only after the pendants' pictures have loaded, so the loop that follows measures
// drawing and not decoding.
void addChain(EM::EffectManager *manager) {
    manager->AddFilter("TestMirror", "MirrorFilter",
                       {{"dside", "false"}, {"hflip", "true"}, {"vflip", "false"}});
    manager->AddFilter("TestText", "TextFilter",
                       {{"font_file", "fonts\\msyh.ttf"},
                        {"font_size", "36"},
                        {"speed", "-80"},
                        {"pos_x", "0"},
                        {"pos_y", "950"},
                        {"color", "00FFFFFF"},
                        {"back_color", "0080FF7F"},
                        {"text", "欢迎来到我的直播间！今晚一起聊天"},
                        {"scroll", "true"},
                        {"showback", "true"},
                        {"random_color", "false"}});
    PendantDefinitions definitions;
    for (int kind : {0, 3, 5}) {
        const std::string name = PendantDefinitions::pendantName(kind);
        manager->AddFilter(name, "OverlayFilter", definitions.definition(kind, true));
        // The wait belongs to OverlayFilter, hence the cast from what Ref returns. It relies on
        // AddFilter having created exactly that type under this name.
        dynamic_cast<EM::OverlayFilter *>(manager->Ref(name))->waitForPictures();
    }
    // Spread the three pendants over the frame.
    manager->Ref("tuhao")->SetParam({{"pos_x", "700"}, {"pos_y", "100"}});
    // Ref finds filters by name, so this name has to be one that pendantName returned in the loop
    // above. The pendant not moved here keeps the position from its definition.
    manager->Ref("wozuimei")->SetParam({{"pos_x", "380"}, {"pos_y", "500"}});
}

void BM_ChainAgainstCopy(benchmark::State &state) {
    EM::EffectManager chain;
    addChain(&chain);
    const std::vector<unsigned char> camera = cameraFrame();
    std::vector<unsigned char> working(camera.size());
    EM::EffectImage image{};
    // The image only points into working, so that vector must not be resized while the chain runs.
    // The stride is 1280 * 3 = 3840 bytes, with no padding between rows.
    image.pixels = working.data();
    image.width = 1280;
    image.height = 720;
    image.stride = 3840;
    image.rowOrder = EM::kRowsBottomUp;
    double copyTime = 0, chainTime = 0;
    std::uint32_t tick = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::memcpy(working.data(), camera.data(), camera.size());
        benchmark::ClobberMemory();
        const auto copied = Clock::now();
        // DoFilter draws into the picture itself, so each pass needs a fresh frame or effects
        // would pile up on the previous output. This copy lies inside the timed part, so a chain
        // that cost nothing would still give a chain_ratio of about 1.
        std::memcpy(working.data(), camera.data(), camera.size());
        // The picture's clock advances by 50 per pass (50, 100, 150 and so on) however long the
        // pass really took, so the sequence of timestamps does not depend on the machine's speed.
        image.timestamp = tick += 50;
        chain.DoFilter(image);
        benchmark::ClobberMemory();
        const auto filtered = Clock::now();
        copyTime += seconds(start, copied);
        chainTime += seconds(copied, filtered);
        state.SetIterationTime(seconds(copied, filtered));
    }
    state.counters["copy_ms"] = 1000 * copyTime / state.iterations();
    state.counters["chain_ms"] = 1000 * chainTime / state.iterations();
    state.counters["chain_ratio"] = chainTime / copyTime;
    // Optionally keeps the last filtered frame for a look by eye, turned upright first. The
    // library may call this function several times while it settles on an iteration count, and
    // each call overwrites the picture.
    if (const char *keep = std::getenv("VH_BENCH_SAVE")) {
        cv::Mat upright;
        cv::flip(cv::Mat(720, 1280, CV_8UC3, working.data()), upright, 0);
        cv::imwrite(keep, upright);
    }
}
BENCHMARK(BM_ChainAgainstCopy)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PublishAgainstMemcpy(benchmark::State &state) {
    const std::string prefix = "vhbench" + std::to_string(getpid()) + "_";
    // Set before the feed is constructed. The process id in the prefix keeps this run's names
    // apart from those of other processes.
    setenv("VH_SHM_PREFIX", prefix.c_str(), 1);
    FrameFeed feed;
    std::vector<unsigned char> frame(1280 * 720 * 4, 77);
    std::vector<unsigned char> target(FrameFeed::kLargeBytes);
    double copyTime = 0, publishTime = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // Copies only as many bytes as the published picture has, not the 1280 * 720 * 4 =
        // 3,686,400 of the source with its alpha.
        std::memcpy(target.data(), frame.data(), FrameFeed::kLargeBytes);
        benchmark::ClobberMemory();
        const auto copied = Clock::now();
        feed.publishFrame(frame.data(), 1280, 720);
        benchmark::ClobberMemory();
        const auto published = Clock::now();
        copyTime += seconds(start, copied);
        publishTime += seconds(copied, published);
        state.SetIterationTime(seconds(copied, published));
    }
    state.counters["memcpy_ms"] = 1000 * copyTime / state.iterations();
    state.counters["publish_ms"] = 1000 * publishTime / state.iterations();
    state.counters["publish_ratio"] = publishTime / copyTime;
}
BENCHMARK(BM_PublishAgainstMemcpy)->UseManualTime()->Unit(benchmark::kMillisecond);

// The feed's guarded write (the alpha drop straight into its object's mapping, with the checks
// that keep a shrunk object whole) against a plain alpha drop into a mapping: what the guard
// costs a frame.
void BM_PublishAgainstMappedWrite(benchmark::State &state) {
    const std::string prefix = "vhbench" + std::to_string(getpid()) + "_";
    setenv("VH_SHM_PREFIX", prefix.c_str(), 1);
    FrameFeed feed;
    platform::NamedSharedMemory mapped;
    if (mapped.openOrCreate("bench_mapped", FrameFeed::kLargeBytes) != 0) {
        state.SkipWithError("no shared memory");
        return;
    }
    std::vector<unsigned char> frame(1280 * 720 * 4, 77);
    double mappedTime = 0, publishTime = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The third argument counts pixels, not bytes: 921,600 of them, each read as four bytes
        // and written as three.
        FrameFeed::dropAlpha(frame.data(), mapped.data(), 1280 * 720);
        benchmark::ClobberMemory();
        const auto written = Clock::now();
        feed.publishFrame(frame.data(), 1280, 720);
        benchmark::ClobberMemory();
        const auto published = Clock::now();
        mappedTime += seconds(start, written);
        publishTime += seconds(written, published);
        state.SetIterationTime(seconds(written, published));
    }
    // Removes the name, which would otherwise outlast the process and be found again by
    // openOrCreate on the next call of this benchmark.
    platform::NamedSharedMemory::unlink("bench_mapped");
    state.counters["mapped_ms"] = 1000 * mappedTime / state.iterations();
    state.counters["publish_ms"] = 1000 * publishTime / state.iterations();
    // The divisor here is the plain mapped write, so this value is not comparable with the
    // publish_ratio of BM_PublishAgainstMemcpy, which divides by a memcpy.
    state.counters["publish_ratio"] = publishTime / mappedTime;
}
BENCHMARK(BM_PublishAgainstMappedWrite)->UseManualTime()->Unit(benchmark::kMillisecond);

// What adding a 100-frame pendant costs the thread that holds the frame lock: the add itself
// and the next DoFilter, with nothing decoded beforehand. The pictures load on a worker.
void BM_AddLongPendantStall(benchmark::State &state) {
    EM::EffectManager chain;
    auto *manager = &chain;
    PendantDefinitions definitions;
    std::vector<unsigned char> working(1280 * 720 * 3, 90);
    EM::EffectImage image{};
    image.pixels = working.data();
    image.width = 1280;
    image.height = 720;
    image.stride = 3840;
    image.rowOrder = EM::kRowsBottomUp;
    double stall = 0, frameCopy = 0;
    for (auto _ : state) {
        // The cache is shared by the whole process. A budget of zero on each pass keeps the
        // pictures of the previous pass from making this add cheaper.
        EM::PictureCache::instance().setBudget(0);
        const auto start = Clock::now();
        manager->AddFilter("tuhao", "OverlayFilter", definitions.definition(3, true));
        manager->DoFilter(image);
        const auto drawn = Clock::now();
        std::vector<unsigned char> copy(working);
        benchmark::DoNotOptimize(copy.data());
        const auto copied = Clock::now();
        // Loading is waited for after the timed part and before the filter goes, so no work of
        // this pass runs on into the next, which adds a filter under the same name.
        dynamic_cast<EM::OverlayFilter *>(manager->Ref("tuhao"))->waitForPictures();
        manager->DelFilter("tuhao");
        stall += seconds(start, drawn);
        frameCopy += seconds(drawn, copied);
        state.SetIterationTime(seconds(start, drawn));
    }
    // Gives the shared cache a budget of 96 * 1,048,576 = 100,663,296 again, since the zero would
    // otherwise stay in force for whatever runs later in this process.
    EM::PictureCache::instance().setBudget(96u << 20);
    state.counters["stall_ms"] = 1000 * stall / state.iterations();
    // The share of a 50 ms frame period, that is 20 frames per second: a stall of 10 ms gives 0.2,
    // and anything above 1 costs more than a whole frame.
    state.counters["stall_per_frame_period"] = (stall / state.iterations()) / 0.050;
}
// The count is fixed because only the stall is timed. Left to itself, the library would add passes
// until the stalls alone filled its minimum time, paying the untimed loading wait on each one.
BENCHMARK(BM_AddLongPendantStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv) {
    // Pendant frames are named relative to the data folder, as in the program.
    const char *data = std::getenv("VH_DATA_DIR");
    // Has to happen before any benchmark runs, because the font and the pendant frames are opened
    // by relative path. It also means that relative paths in VH_TESTDATA_DIR and VH_BENCH_SAVE are
    // resolved from the data folder, not from where the program was started.
    if (chdir(data ? data : VH_BENCH_DATA_DIR) != 0)
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
