// Frame cost of the face-effects library on one core.
//   nama_bench [--benchmark_filter=...]
// Data comes from $VH_DATA_DIR (else the build tree) and $VH_TESTDATA_DIR.
// Counters: ms per frame (cpu_ms: the CPU time of all the process's threads, which a busy
// machine does not inflate), the ratio to a plain copy of a 1280 x 720 frame measured in the
// same run (x_copy720), the share of a quarter of the 50 ms frame period (of_budget: 1.0 is
// the whole 12.5 ms), and the split into tracking, smoothing, warps, colour and props.
// The goals: every effect at 1280 x 720 with one face within 5.5 ms of CPU (of_goal, the
// all-effects case: 1.0 is the whole 5.5 ms), and a picture without a face costing no more
// than one with a face (x_one_face, the no-face case: its CPU time over the one-face case's
// of the same run; at most 1.0).
// BM_ProgramScene720 plays what the running program asks of the library in its scene with
// every effect on: the sliders at their upper ends, the fresh-settings colour look, the first
// prop, on the mirrored frames of the moving face clip ($VH_FACE_CLIP, else the build tree's).
#include "effects/BeautyLevels.h"

#include <funama.h>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kBudgetMs = 50.0 / 4.0;
constexpr double kAllEffectsGoalMs = 5.5;

// CPU milliseconds per frame of the one-face all-effects case, once it has run.
double g_oneFaceCpuMs = 0.0;

std::string dataDir() {
    const char *env = std::getenv("VH_DATA_DIR");
    return env != nullptr ? env : VH_BENCH_DATA_DIR;
}

std::vector<char> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<char> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

int item(const char *file) {
    const std::vector<char> bytes = readFile(dataDir() + "/assets/" + file);
    return bytes.empty() ? 0
                         : fuCreateItemFromPackage(bytes.data(), static_cast<int>(bytes.size()));
}

// The portrait letterboxed into the frame (rows bottom-up), or a face-free picture.
cv::Mat frame(int width, int height, bool withFace) {
    cv::Mat canvas(height, width, CV_8UC3, cv::Scalar(60, 90, 130));
    if (withFace) {
        const char *dir = std::getenv("VH_TESTDATA_DIR");
        const cv::Mat portrait =
            cv::imread(std::string(dir != nullptr ? dir : VH_BENCH_TESTDATA) + "/astronaut.png");
        if (portrait.empty())
            return cv::Mat();
        cv::Mat scaled;
        cv::resize(portrait, scaled, cv::Size(height, height), 0, 0, cv::INTER_AREA);
        scaled.copyTo(canvas(cv::Rect((width - height) / 2, 0, height, height)));
    } else {
        cv::randu(canvas, cv::Scalar::all(60), cv::Scalar::all(200));
        cv::GaussianBlur(canvas, canvas, cv::Size(0, 0), 4);
    }
    cv::Mat bgra;
    cv::cvtColor(canvas, bgra, cv::COLOR_BGR2BGRA);
    cv::flip(bgra, bgra, 0);
    return bgra;
}

// Every frame of the face clip as the camera loop hands it over: mirrored left to right (the
// scene's mirror), 4 bytes per pixel, rows bottom-up. Empty when the clip cannot be read.
const std::vector<cv::Mat> &clipFrames() {
    static const std::vector<cv::Mat> frames = [] {
        std::vector<cv::Mat> r;
        const char *env = std::getenv("VH_FACE_CLIP");
        cv::VideoCapture clip(env != nullptr ? env : VH_BENCH_FACE_CLIP);
        cv::Mat decoded;
        while (clip.isOpened() && clip.read(decoded)) {
            if (decoded.cols != 1280 || decoded.rows != 720 || decoded.type() != CV_8UC3)
                return std::vector<cv::Mat>();
            cv::Mat bgra;
            cv::cvtColor(decoded, bgra, cv::COLOR_BGR2BGRA);
            // Both flips at once: left-right for the mirror, top-bottom for the row order.
            cv::flip(bgra, bgra, -1);
            r.push_back(bgra);
        }
        return r;
    }();
    return frames;
}

// CPU time of every thread of the process: on a busy machine the wall clock also counts the
// time other programs had the processor.
double processCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Milliseconds of one plain copy of a 1280 x 720 frame into a buffer that is reused.
double copyMs() {
    static const double ms = [] {
        std::vector<unsigned char> a(1280 * 720 * 4, 1), b(a.size());
        const int rounds = 400;
        const Clock::time_point start = Clock::now();
        for (int i = 0; i < rounds; ++i) {
            std::memcpy(b.data(), a.data(), a.size());
            benchmark::DoNotOptimize(b.data());
            benchmark::ClobberMemory();
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / rounds;
    }();
    return ms;
}

struct Setup {
    int looks = 0, beauty = 0, prop = 0;
    bool ok = false;
};

Setup setUp() {
    static Setup s = [] {
        Setup r;
        const std::vector<char> tracker = readFile(dataDir() + "/assets/v3.bundle");
        r.ok = !tracker.empty() &&
               fuSetup(tracker.data(), nullptr, static_cast<int>(tracker.size())) == FU_OK;
        r.looks = item("HDR_01.bundle");
        r.beauty = item("face_beautification.bundle");
        r.prop = item("ColorCrown.bundle");
        r.ok = r.ok && r.looks > 0 && r.beauty > 0 && r.prop > 0;
        return r;
    }();
    return s;
}

// The first prop of the program's catalogue (effects/EffectCatalogues.cpp, prop 1).
int programProp() {
    static const int handle = item("BeagleDog.bundle");
    return handle;
}

enum Effects { kAll, kSmoothingOnly, kWarpsOnly, kColourOnly, kPropOnly };

void configure(const Setup &s, Effects effects) {
    const bool all = effects == kAll;
    fuItemSetParamd(s.beauty, "blur_level", all || effects == kSmoothingOnly ? 5.0 : 0.0);
    fuItemSetParamd(s.beauty, "color_level", all || effects == kColourOnly ? 0.5 : 0.0);
    fuItemSetParamd(s.beauty, "red_level", all ? 0.5 : 0.0);
    fuItemSetParamd(s.beauty, "cheek_thinning", all || effects == kWarpsOnly ? 0.5 : 0.0);
    fuItemSetParamd(s.beauty, "eye_enlarging", all || effects == kWarpsOnly ? 0.5 : 0.0);
    fuItemSetParamd(s.beauty, "face_shape_level", 1.0);
    fuItemSetParamd(s.beauty, "filter_level", 1.0);
    fuItemSetParams(s.beauty, "filter_name", "dry");
    fuItemSetParamd(s.looks, "filter_level", all || effects == kColourOnly ? 1.0 : 0.0);
}

// The program's scene, set as the program's face-beauty renderer sets it: every slider level
// at its upper end in the program's scale, rosiness left at 0, the look item at full strength
// and the look named by the beauty item ("slowlived", the look a fresh settings file selects:
// engine/SettingsTable.h).
void configureProgramScene(const Setup &s) {
    fuItemSetParamd(s.beauty, "red_level", 0.0);
    fuItemSetParamd(s.beauty, "face_shape_level", 1.0);
    fuItemSetParamd(s.beauty, "filter_level", 1.0);
    for (const BeautyLevelKey &key : beautylevels::kKeys)
        fuItemSetParamd(s.beauty, key.key, key.maximum / beautylevels::kScale);
    fuItemSetParams(s.beauty, "filter_name", "slowlived");
    fuItemSetParamd(s.looks, "filter_level", 1.0);
}

// Draws the items into the frames in turn (one frame again and again when there is one) and
// sets the counters. Returns the CPU milliseconds per frame (0 when nothing ran).
double runFrames(benchmark::State &state, const std::vector<cv::Mat> &sources,
                 const std::vector<int> &items) {
    const int width = sources.front().cols, height = sources.front().rows;
    cv::Mat work = sources.front().clone();
    std::size_t next = 0;
    auto nextSource = [&]() -> const cv::Mat & {
        const cv::Mat &m = sources[next];
        next = (next + 1) % sources.size();
        return m;
    };
    fuResetTracking();
    // Let tracking find the face and settle, as on a running camera.
    for (int i = 0; i < 20; ++i) {
        nextSource().copyTo(work);
        fuRenderItems(0, work.data, width, height, 1, items.data(), static_cast<int>(items.size()));
    }
    double stages[5] = {0, 0, 0, 0, 0};
    double totalMs = 0, totalCpuMs = 0;
    long frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        nextSource().copyTo(work);
        state.ResumeTiming();
        const Clock::time_point start = Clock::now();
        const double cpuStart = processCpuMs();
        fuRenderItems(0, work.data, width, height, 1, items.data(), static_cast<int>(items.size()));
        totalCpuMs += processCpuMs() - cpuStart;
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        double t[5];
        fuGetStageTimes(t, 5);
        for (int k = 0; k < 5; ++k)
            stages[k] += t[k];
        ++frames;
    }
    if (frames == 0)
        return 0.0;
    const double ms = totalMs / frames;
    state.counters["ms"] = ms;
    state.counters["cpu_ms"] = totalCpuMs / frames;
    state.counters["x_copy720"] = ms / copyMs();
    state.counters["of_budget"] = ms / kBudgetMs;
    const char *names[5] = {"track_ms", "smooth_ms", "warp_ms", "colour_ms", "prop_ms"};
    for (int k = 0; k < 5; ++k)
        state.counters[names[k]] = stages[k] / frames;
    state.counters["faces"] = fuIsTracking();
    return totalCpuMs / frames;
}

double runFrames(benchmark::State &state, int width, int height, Effects effects, bool withFace) {
    const Setup s = setUp();
    const cv::Mat source = frame(width, height, withFace);
    if (!s.ok || source.empty()) {
        state.SkipWithError("bundles or test portrait missing");
        return 0.0;
    }
    configure(s, effects);
    std::vector<int> items = {s.looks, s.beauty};
    if (effects == kAll || effects == kPropOnly)
        items.push_back(s.prop);
    return runFrames(state, {source}, items);
}

void BM_FrameCopy720(benchmark::State &state) {
    std::vector<unsigned char> a(1280 * 720 * 4, 1), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.counters["ms"] = copyMs();
}
BENCHMARK(BM_FrameCopy720)->Unit(benchmark::kMillisecond);

void BM_AllEffects720(benchmark::State &state) {
    const double cpuMs = runFrames(state, 1280, 720, kAll, true);
    if (cpuMs > 0.0) {
        g_oneFaceCpuMs = cpuMs;
        state.counters["of_goal"] = cpuMs / kAllEffectsGoalMs;
    }
}
BENCHMARK(BM_AllEffects720)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProgramScene720(benchmark::State &state) {
    const Setup s = setUp();
    if (!s.ok || programProp() <= 0) {
        state.SkipWithError("bundles missing");
        return;
    }
    const std::vector<cv::Mat> &frames = clipFrames();
    if (frames.empty()) {
        state.SkipWithError("face clip missing or unreadable (build target vh_face_clip)");
        return;
    }
    configureProgramScene(s);
    // The order the program's renderer lists them in: look, beauty, prop.
    const double cpuMs = runFrames(state, frames, {s.looks, s.beauty, programProp()});
    if (cpuMs > 0.0)
        state.counters["of_goal"] = cpuMs / kAllEffectsGoalMs;
}
BENCHMARK(BM_ProgramScene720)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AllEffects480(benchmark::State &state) {
    runFrames(state, 640, 480, kAll, true);
}
BENCHMARK(BM_AllEffects480)->Unit(benchmark::kMillisecond)->UseRealTime();

// Registered after the one-face case, so that a run of both compares them.
void BM_AllEffectsNoFace720(benchmark::State &state) {
    const double cpuMs = runFrames(state, 1280, 720, kAll, false);
    if (cpuMs > 0.0 && g_oneFaceCpuMs > 0.0)
        state.counters["x_one_face"] = cpuMs / g_oneFaceCpuMs;
}
BENCHMARK(BM_AllEffectsNoFace720)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SmoothingOnly720(benchmark::State &state) {
    runFrames(state, 1280, 720, kSmoothingOnly, true);
}
BENCHMARK(BM_SmoothingOnly720)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WarpsOnly720(benchmark::State &state) {
    runFrames(state, 1280, 720, kWarpsOnly, true);
}
BENCHMARK(BM_WarpsOnly720)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColourOnly720(benchmark::State &state) {
    runFrames(state, 1280, 720, kColourOnly, true);
}
BENCHMARK(BM_ColourOnly720)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PropOnly720(benchmark::State &state) {
    runFrames(state, 1280, 720, kPropOnly, true);
}
BENCHMARK(BM_PropOnly720)->Unit(benchmark::kMillisecond)->UseRealTime();

// A camera start after the first: read the tracker bundle and set the library up again.
void BM_TrackerRestart(benchmark::State &state) {
    if (!setUp().ok) {
        state.SkipWithError("tracker bundle missing");
        return;
    }
    const std::string path = dataDir() + "/assets/v3.bundle";
    double totalMs = 0;
    long runs = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const std::vector<char> bytes = readFile(path);
        fuSetup(bytes.data(), nullptr, static_cast<int>(bytes.size()));
        totalMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        ++runs;
    }
    state.counters["ms"] = totalMs / runs;
    state.counters["of_half_second"] = totalMs / runs / 500.0;
}
BENCHMARK(BM_TrackerRestart)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

int main(int argc, char **argv) {
    // One core, as the goal is stated.
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
