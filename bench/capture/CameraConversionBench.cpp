// What the camera's pictures cost to convert at 1280 x 720, the converters the program uses
// against the ones it used before, measured in the same iterations:
//
//   yuyv_ratio      = CameraFrameConverter YUYV -> bottom-up BGR (libyuv, one pass)
//                     / libv4lconvert YUYV -> BGR plus turning the rows over
//   mjpeg_ratio     = CameraFrameConverter motion JPEG (TurboJPEG, bottom-up directly)
//                     / libv4lconvert motion JPEG -> BGR plus turning the rows over
//   virtual_ratio   = YuyvConverter bottom-up BGR -> YUYV (libyuv) / FFmpeg's swscale
//
// Below 1 the new converter is cheaper. The per-frame milliseconds are printed too.
#include "capture/CameraFrameConverter.h"
#include "capture/YuyvConverter.h"

#include <benchmark/benchmark.h>
#include <libv4l-plugin.h>
#include <libv4lconvert.h>
#include <turbojpeg.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280, kHeight = 720;
constexpr std::size_t kBgrBytes = std::size_t(kWidth) * kHeight * 3;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A camera-like picture: smooth shading with a little noise, top row first.
std::vector<unsigned char> scene() {
    std::vector<unsigned char> bgr(kBgrBytes);
    // The fixed seed gives the same picture in every run, so timings of different runs compare
    // like with like.
    unsigned seed = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            seed = seed * 1103515245u + 12345u;
            // The upper bits are taken because the low bits of such a generator repeat after short
            // periods. The noise lies between -4 and 4.
            const int noise = static_cast<int>((seed >> 16) % 9) - 4;
            unsigned char *p = &bgr[(std::size_t(y) * kWidth + x) * 3];
            // No clamping is needed: with the noise, blue stays within 26 to 154, green within 66
            // to 174 and red within 96 to 184.
            p[0] = static_cast<unsigned char>(90 + 60 * std::sin(x * 0.01) + noise);
            p[1] = static_cast<unsigned char>(120 + 50 * std::cos(y * 0.013) + noise);
            p[2] = static_cast<unsigned char>(140 + 40 * std::sin((x + y) * 0.007) + noise);
        }
    }
    return bgr;
}

// Packs two neighbouring BGR pixels (6 bytes) into 4 bytes, Y0 U Y1 V, the pair sharing its
// chroma. The even width keeps a pair from straddling two rows.
std::vector<unsigned char> asYuyv(const std::vector<unsigned char> &bgr) {
    std::vector<unsigned char> out(std::size_t(kWidth) * kHeight * 2);
    for (std::size_t i = 0, o = 0; i < bgr.size(); i += 6, o += 4) {
        const unsigned char *p = &bgr[i];
        const double l0 = 0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0];
        const double l1 = 0.299 * p[5] + 0.587 * p[4] + 0.114 * p[3];
        out[o] = static_cast<unsigned char>(l0);
        out[o + 2] = static_cast<unsigned char>(l1);
        // The factors are half the usual ones because they multiply the sum of two pixels. Two
        // pixels of B 150, G 100, R 100 have luma 105.7 and are stored as Y 105, U 152, V 123.
        out[o + 1] = static_cast<unsigned char>(128 + 0.282 * (p[0] + p[3] - l0 - l1));
        out[o + 3] = static_cast<unsigned char>(128 + 0.356 * (p[2] + p[5] - l0 - l1));
    }
    return out;
}

std::vector<unsigned char> asJpeg(const std::vector<unsigned char> &bgr) {
    tjhandle encoder = tjInitCompress();
    unsigned char *bytes = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the output itself. It has to go back
    // through tjFree, so the bytes are copied into the vector first.
    tjCompress2(encoder, bgr.data(), kWidth, kWidth * 3, kHeight, TJPF_BGR, &bytes, &size,
                TJSAMP_422, 85, 0);
    std::vector<unsigned char> out(bytes, bytes + size);
    tjFree(bytes);
    tjDestroy(encoder);
    return out;
}

// libv4lconvert without a device: it is told of a capture device, every other request is
// refused; conversion needs none.
int noIoctl(void *, int, unsigned long request, void *arg) {
    if (request == VIDIOC_QUERYCAP) {
        auto *caps = static_cast<v4l2_capability *>(arg);
        *caps = {};
        caps->capabilities = caps->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        return 0;
    }
    // ENOTTY is the usual answer of a driver to a request it does not know.
    errno = ENOTTY;
    return -1;
}
const libv4l_dev_ops kNoDevice = {nullptr, nullptr, noIoctl, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// Describes a picture of the fixed size for both converters. sizeimage takes the real byte count,
// which for JPEG depends on the content.
v4l2_format formatOf(std::uint32_t pixelFormat, std::size_t bytes) {
    v4l2_format f{};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.width = kWidth;
    f.fmt.pix.height = kHeight;
    f.fmt.pix.pixelformat = pixelFormat;
    f.fmt.pix.field = V4L2_FIELD_NONE;
    // YUYV rows take 2560 bytes and BGR rows 3840; compressed data has no fixed row length, hence
    // 0.
    f.fmt.pix.bytesperline = pixelFormat == V4L2_PIX_FMT_YUYV    ? kWidth * 2
                             : pixelFormat == V4L2_PIX_FMT_BGR24 ? kWidth * 3
                                                                 : 0;
    f.fmt.pix.sizeimage = static_cast<std::uint32_t>(bytes);
    return f;
}

// The path before: libv4lconvert writes top-down, then every row is copied to its bottom-up place.
bool v4lconvertBottomUp(v4lconvert_data *converter, std::uint32_t pixelFormat,
                        const std::vector<unsigned char> &data, std::vector<unsigned char> &topDown,
                        unsigned char *bottomUp) {
    v4l2_format source = formatOf(pixelFormat, data.size());
    v4l2_format target = formatOf(V4L2_PIX_FMT_BGR24, kBgrBytes);
    const int produced = v4lconvert_convert(
        converter, &source, &target, const_cast<unsigned char *>(data.data()),
        static_cast<int>(data.size()), topDown.data(), static_cast<int>(kBgrBytes));
    const std::size_t row = std::size_t(kWidth) * 3;
    // Row 0 of the target comes from row 719 of the source. This copy is part of the old path's
    // cost and is timed with it.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(bottomUp + y * row, topDown.data() + (kHeight - 1 - y) * row, row);
    // Success means a whole picture of 2,764,800 bytes; an error code or a short result counts as
    // failure.
    return produced == static_cast<int>(kBgrBytes);
}

// Runs the old and the new path one after the other on the same data in each iteration, so a
// change in machine load tends to touch both and disturbs the ratio less than separate runs would.
void runCameraFormat(benchmark::State &state, std::uint32_t pixelFormat,
                     const std::vector<unsigned char> &data, const char *ratioName) {
    v4lconvert_data *v4l = v4lconvert_create_with_dev_ops(-1, nullptr, &kNoDevice);
    CameraFrameConverter converter;
    v4l2_format source = formatOf(pixelFormat, data.size());
    if (v4l == nullptr || !converter.prepare(source.fmt.pix)) {
        state.SkipWithError("converter could not be set up");
        return;
    }
    // Allocated and zero-filled before the loop, so the timed part does not pay for the first
    // touch of the memory.
    std::vector<unsigned char> topDown(kBgrBytes), before(kBgrBytes), after(kBgrBytes);
    double oldTime = 0, newTime = 0;
    bool ok = true;
    for (auto _ : state) {
        const auto start = Clock::now();
        // The call stands left of "&& ok" so that the conversion still runs, and is still timed,
        // after an earlier failure.
        ok = v4lconvertBottomUp(v4l, pixelFormat, data, topDown, before.data()) && ok;
        // Makes the compiler treat the output as used, so the writes are finished before the clock
        // is read.
        benchmark::ClobberMemory();
        const auto middle = Clock::now();
        ok = converter.convert(data.data(), data.size(), after.data()) && ok;
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        oldTime += seconds(start, middle);
        newTime += seconds(middle, end);
        // The benchmark's own time is that of the new converter; the old one shows up in the
        // counters.
        state.SetIterationTime(seconds(middle, end));
    }
    v4lconvert_destroy(v4l);
    if (!ok) {
        state.SkipWithError("a conversion failed");
        return;
    }
    state.counters["v4lconvert_ms"] = 1000 * oldTime / state.iterations();
    state.counters["new_ms"] = 1000 * newTime / state.iterations();
    // 0.5 ms against 2 ms would give 0.25.
    state.counters[ratioName] = newTime / oldTime;
}

void BM_YuyvToBottomUpBgr(benchmark::State &state) {
    // Static, because the library may call this function several times while it settles on an
    // iteration count; the picture is built once.
    static const std::vector<unsigned char> yuyv = asYuyv(scene());
    runCameraFormat(state, V4L2_PIX_FMT_YUYV, yuyv, "yuyv_ratio");
}
BENCHMARK(BM_YuyvToBottomUpBgr)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MotionJpegToBottomUpBgr(benchmark::State &state) {
    static const std::vector<unsigned char> jpeg = asJpeg(scene());
    runCameraFormat(state, V4L2_PIX_FMT_MJPEG, jpeg, "mjpeg_ratio");
}
BENCHMARK(BM_MotionJpegToBottomUpBgr)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BottomUpBgrToYuyv(benchmark::State &state) {
    std::vector<unsigned char> bottomUp = scene(); // row order does not change the cost
    std::vector<unsigned char> yuyv(std::size_t(kWidth) * kHeight * 2);
    // The converter before: swscale with BT.601 studio range, reading upwards.
    SwsContext *sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR24, kWidth, kHeight,
                                     AV_PIX_FMT_YUYV422, SWS_BILINEAR, nullptr, nullptr, nullptr);
    const int *bt601 = sws_getCoefficients(SWS_CS_ITU601);
    // The source is full range (1) and the target studio range (0). Brightness 0 with contrast and
    // saturation at 1 << 16, which is 1.0 in 16.16 fixed point, leaves the picture unadjusted.
    sws_setColorspaceDetails(sws, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
    // Points at the start of the last row in memory, byte 719 * 3840 = 2,760,960. The negative
    // stride then walks back to byte 0, which turns the picture over without a copy.
    const std::uint8_t *source[4] = {bottomUp.data() + (kHeight - 1) * kWidth * 3, nullptr, nullptr,
                                     nullptr};
    const int sourceStrides[4] = {-kWidth * 3, 0, 0, 0};
    std::uint8_t *target[4] = {yuyv.data(), nullptr, nullptr, nullptr};
    const int targetStrides[4] = {kWidth * 2, 0, 0, 0};
    YuyvConverter converter;
    double oldTime = 0, newTime = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        sws_scale(sws, source, sourceStrides, 0, kHeight, target, targetStrides);
        benchmark::ClobberMemory();
        const auto middle = Clock::now();
        // Writes into the same buffer as swscale did, so both converters work on the same memory.
        converter.convert(bottomUp.data(), kWidth, kHeight, yuyv.data(), kWidth, kHeight,
                          kWidth * 2);
        benchmark::ClobberMemory();
        const auto end = Clock::now();
        oldTime += seconds(start, middle);
        newTime += seconds(middle, end);
        state.SetIterationTime(seconds(middle, end));
    }
    sws_freeContext(sws);
    state.counters["swscale_ms"] = 1000 * oldTime / state.iterations();
    state.counters["new_ms"] = 1000 * newTime / state.iterations();
    state.counters["virtual_ratio"] = newTime / oldTime;
}
// Manual time is required here, as the loop body also contains the old converter and wall time
// would count both.
BENCHMARK(BM_BottomUpBgrToYuyv)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
