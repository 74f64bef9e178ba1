// Camera sessions on replayed devices: negotiation, frames reaching the output frames, stopping,
// and cameras that fail while they stream.
#include "CaptureTestSupport.h"

#include <atomic>
#include <cstring>
#include <linux/videodev2.h>

using namespace capturetest;

namespace {

const char *const kWebcam = "UVC Camera (046d:0825)";

// YUYV and JPEG pictures come back within a few levels; the converter's YUV coefficients are
// rounded, which moves saturated colours by up to about 16. The quadrants differ by 100 and more.
constexpr int kLossy = 20;

// Counts the frames the stream hands over before they take their usual way.
class CountingCapture : public CCaptureVideo {
public:
    // The graph is set up here so that each test can call start at once. A plain CCaptureVideo
    // without this step refuses to start, which FailedStartsReleaseEverything relies on.
    explicit CountingCapture(std::shared_ptr<VideoIo> io) : CCaptureVideo(std::move(io)) {
        initGraph(640, 480);
    }
    // Counts before passing the frame on, so a test may see the new count while the output frame
    // still holds the old picture. Tests that look at pixels therefore poll for them as well as
    // for the count.
    int BufferCB(double time, unsigned char *buffer, long length) override {
        ++frames;
        return CCaptureVideo::BufferCB(time, buffer, length);
    }
    int deliverConverted(double time, int width, int height, bool turned) override {
        ++frames;
        return CCaptureVideo::deliverConverted(time, width, height, turned);
    }
    // Atomic because the stream's thread increments it while the test thread polls it.
    std::atomic<int> frames{0};
};

// A function that returns a value cannot use ASSERT_TRUE, so a missing or unreadable replay file
// is recorded as a failure and the null pointer still reaches the caller.
std::shared_ptr<ReplayVideoIo> webcam() {
    std::string error;
    auto io = ReplayVideoIo::fromFile(replayFile("uvc-webcam.replay"), &error);
    EXPECT_TRUE(io) << error;
    return io;
}

// Builds one device block of the replay text. The closing newline lets blocks be joined, as the
// unplugging test does with two cameras.
std::string cameraNode(int number, const std::string &card, const std::string &formats) {
    return "device /dev/video" + std::to_string(number) + "\ncard " + card +
           "\ncapabilities 0x84a00001\ndevice_caps 0x04200001\n" + formats + "\n";
}

bool quadrantsMatch(const FrameBuffer &frame, int width, int height, int tolerance) {
    // The middle of each quadrant: for 640 x 480 the points are x 160 and 480, y 120 and 360. That
    // keeps clear of the quadrant edges, where shared chroma, JPEG blocks or scaling blend
    // neighbouring colours.
    const int l = width / 4, r = width * 3 / 4, t = height / 4, b = height * 3 / 4;
    return near(pixelAt(frame, width, height, l, t), ReplayFrames::kTopLeft, tolerance) &&
           near(pixelAt(frame, width, height, r, t), ReplayFrames::kTopRight, tolerance) &&
           near(pixelAt(frame, width, height, l, b), ReplayFrames::kBottomLeft, tolerance) &&
           near(pixelAt(frame, width, height, r, b), ReplayFrames::kBottomRight, tolerance);
}

bool frameMatches(CCaptureVideo &capture, bool large, int tolerance) {
    // Held for all four samples, so they come from one picture and not from two successive ones.
    std::lock_guard<CCodecMutex> hold(capture.frameLock());
    return large ? quadrantsMatch(capture.frame1280, 1280, 720, tolerance)
                 : quadrantsMatch(capture.frame640, 640, 480, tolerance);
}

// Handles and mappings are counted over the whole replay, so a leak on another device shows too;
// only the streaming flag belongs to the given path.
void expectReleased(const ReplayVideoIo &io, const std::string &path) {
    EXPECT_EQ(io.openHandles(), 0);
    EXPECT_EQ(io.mappedBuffers(), 0);
    EXPECT_FALSE(io.state(path).streaming);
}

} // namespace

class Streaming : public ::testing::Test {};

TEST_F(Streaming, RecordedWebcamSessionAtBothOutputSizes) {
    struct Case {
        int width, height;
        // A frame interval in seconds, not a rate: 1/15 is 15 frames per second and 2/15 is 7.5.
        ReplayInterval interval; // the offered rate nearest to 15 per second
    };
    auto io = webcam();
    CountingCapture capture(io);
    ASSERT_EQ(capture.enumDevices(), 1);
    for (const Case c : {Case{640, 480, {1, 15}}, Case{1280, 720, {2, 15}}}) {
        SCOPED_TRACE(c.width);
        const bool large = c.width == 1280;
        // The output size is set before start, and frameMatches then looks at the buffer that
        // belongs to that size.
        capture.setFrameSize(c.width, c.height);
        ASSERT_EQ(capture.start(kWebcam, nullptr, false, c.width, c.height), 0);
        EXPECT_EQ(capture.graphState(), 1);

        const ReplayVideoIo::State state = io->state("/dev/video0");
        EXPECT_EQ(state.pixelFormat, V4L2_PIX_FMT_YUYV); // YUYV before motion JPEG
        EXPECT_EQ(state.width, static_cast<std::uint32_t>(c.width));
        EXPECT_EQ(state.height, static_cast<std::uint32_t>(c.height));
        EXPECT_EQ(state.interval.numerator, c.interval.numerator);
        EXPECT_EQ(state.interval.denominator, c.interval.denominator);
        EXPECT_TRUE(state.streaming);

        // Converted from YUYV, upright picture stored bottom-up, alpha set.
        EXPECT_TRUE(
            waitFor([&] { return capture.frames >= 2 && frameMatches(capture, large, kLossy); }));

        capture.stop(true);
        EXPECT_EQ(capture.graphState(), 3);
        expectReleased(*io, "/dev/video0");
        const int framesAtStop = capture.frames;
        // Long enough for a stream that was still running to be noticed: frames come about 67 ms
        // apart at 15 per second and 133 ms apart at 7.5.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(capture.frames, framesAtStop);
        EXPECT_FALSE(capture.streamFailed());
    }
}

TEST_F(Streaming, DeviceFormatPreferenceAtTheRequestedSize) {
    struct Case {
        const char *what;
        std::string formats;
        std::uint32_t format;
        int tolerance;
    };
    // The preferred format is never simply the first one listed where there is a choice: BGR3 and
    // RGB3 come after YUYV, and YUYV wins although motion JPEG is listed first and is faster, 30
    // against 10. The RGB cases allow no tolerance, because their colours pass through no YUV
    // conversion.
    const std::vector<Case> cases = {
        {"RGB before YUYV", "format YUYV\nsize 1280x720 15\nformat BGR3\nsize 1280x720 15\n",
         V4L2_PIX_FMT_BGR24, 0},
        {"RGB in the other byte order",
         "format YUYV\nsize 1280x720 15\nformat RGB3\nsize 1280x720 15\n", V4L2_PIX_FMT_RGB24, 0},
        {"YUYV before motion JPEG",
         "format MJPG compressed\nsize 1280x720 30\nformat YUYV\nsize 1280x720 10\n",
         V4L2_PIX_FMT_YUYV, kLossy},
        {"motion JPEG where only it offers the size",
         "format YUYV\nsize 640x480 30\nformat MJPG compressed\nsize 1280x720 30\n",
         V4L2_PIX_FMT_MJPEG, kLossy},
        {"a format outside the list still streams when the converter reads it",
         "format UYVY\nsize 1280x720 15\n", V4L2_PIX_FMT_UYVY, kLossy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh device and a fresh capture for each case, so neither a negotiated format nor an
        // old picture can carry over and satisfy the next check.
        auto io = replay(cameraNode(0, "Camera", c.formats));
        CountingCapture capture(io);
        capture.setFrameSize(1280, 720);
        ASSERT_EQ(capture.start("Camera", nullptr, false, 1280, 720), 0);
        EXPECT_EQ(io->state("/dev/video0").pixelFormat, c.format);
        EXPECT_EQ(io->state("/dev/video0").width, 1280u);
        EXPECT_TRUE(waitFor([&] { return frameMatches(capture, true, c.tolerance); }));
        capture.stop();
        expectReleased(*io, "/dev/video0");
    }
}

// A mirror that turns the picture first is drawn by the YUYV conversion itself; other formats
// and mirrors that double the picture first are drawn by the chain. Either way the frame comes
// out as the chain says.
TEST_F(Streaming, MirrorComesOutTheSameWhoeverDrawsIt) {
    struct Case {
        const char *what;
        std::string formats;
        const char *dside;
        bool turned; // the picture comes out turned left-right (else doubled from its left half)
    };
    const std::vector<Case> cases = {
        {"YUYV, turned in the conversion", "format YUYV\nsize 1280x720 15\n", "false", true},
        {"motion JPEG, turned by the chain", "format MJPG compressed\nsize 1280x720 30\n", "false",
         true},
        {"YUYV, doubled before the turn", "format YUYV\nsize 1280x720 15\n", "true", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto io = replay(cameraNode(0, "Camera", c.formats));
        CountingCapture capture(io);
        capture.applyEffect(
            {EffectKind::Mirror, {{"hflip", "true"}, {"dside", c.dside}}, EffectOp::Add});
        capture.setFrameSize(1280, 720);
        ASSERT_EQ(capture.start("Camera", nullptr, false, 1280, 720), 0);
        // Doubling first copies the left half turned onto the right; the turn then swaps them.
        const ReplayColour left = c.turned ? ReplayFrames::kTopRight : ReplayFrames::kTopLeft;
        // The right half is the top left colour in both cases. Call the upper row A|B: turned it
        // reads B|A, while doubled it reads A|A and stays so after the turn. Only the left sample
        // tells the two apart.
        const ReplayColour right = ReplayFrames::kTopLeft;
        EXPECT_TRUE(waitFor([&] {
            std::lock_guard<CCodecMutex> hold(capture.frameLock());
            return capture.frames >= 2 &&
                   near(pixelAt(capture.frame1280, 1280, 720, 320, 180), left, kLossy) &&
                   near(pixelAt(capture.frame1280, 1280, 720, 960, 180), right, kLossy);
        }));
        capture.stop();
        capture.applyEffect({EffectKind::Mirror, {}, EffectOp::Remove});
    }
}

TEST_F(Streaming, SizeNotOfferedKeepsTheDeviceFormatAndNoFrameArrives) {
    auto io = replay(cameraNode(0, "Camera",
                                "current YUYV 320x240\nformat YUYV\nsize 640x480 30\n"
                                "size 320x240 30\n"));
    CountingCapture capture(io);
    // The value 7 marks bytes that nobody has written. Both buffers are filled, because a frame of
    // the wrong size could end up in either.
    std::memset(capture.frame1280.get(), 7, kFrame1280Bytes);
    std::memset(capture.frame640.get(), 7, kFrame640Bytes);
    capture.setFrameSize(1280, 720);
    ASSERT_EQ(capture.start("Camera", nullptr, false, 1280, 720), 0);
    EXPECT_EQ(io->state("/dev/video0").width, 320u);
    EXPECT_EQ(io->state("/dev/video0").height, 240u);
    // The frames are counted on their way in, so this proves that pictures did come from the
    // device and that the untouched buffers are not merely the result of an idle camera.
    ASSERT_TRUE(waitFor([&] { return capture.frames >= 3; }));
    capture.stop();
    // The step is odd, so successive probes move through all four bytes of a pixel (offsets 0, 3,
    // 2, 1) instead of testing the same channel each time. Reading needs no lock, as the stream
    // has been stopped.
    for (std::size_t i = 0; i < kFrame1280Bytes; i += 4099)
        ASSERT_EQ(capture.frame1280.get()[i], 7);
    for (std::size_t i = 0; i < kFrame640Bytes; i += 4099)
        ASSERT_EQ(capture.frame640.get()[i], 7);
}

TEST_F(Streaming, FailedStartsReleaseEverything) {
    struct Case {
        const char *what;
        std::string replay;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"no such camera", cameraNode(0, "Camera", "format YUYV\nsize 640x480\n"), "Other"},
        {"camera in use by another program",
         cameraNode(0, "Camera", "busy\nformat YUYV\nsize 640x480\n"), "Camera"},
        {"camera without a usable format",
         cameraNode(0, "Camera", "format H264 compressed\nsize 640x480\n"), "Camera"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto io = replay(c.replay);
        CountingCapture capture(io);
        EXPECT_EQ(capture.start(c.name, nullptr, false, 640, 480), -1);
        // A failed start leaves the same state as a normal stop, so callers need not tell the two
        // apart.
        EXPECT_EQ(capture.graphState(), 3);
        expectReleased(*io, "/dev/video0");
    }

    // Nothing starts before the output frames exist.
    auto io = replay(cameraNode(0, "Camera", "format YUYV\nsize 640x480\n"));
    // Uses the base class directly, because CountingCapture would already have called initGraph.
    CCaptureVideo early(io);
    EXPECT_EQ(early.start("Camera", nullptr, false, 640, 480), -1);
    expectReleased(*io, "/dev/video0");
}

TEST_F(Streaming, StartingAgainBeginsClean) {
    auto io = webcam();
    CountingCapture capture(io);
    ASSERT_EQ(capture.start(kWebcam, nullptr, false, 640, 480), 0);
    capture.setFrameSize(320, 240);
    // Started again with no stop in between. The single open handle checked next shows that the
    // first session was closed and not left behind the second.
    ASSERT_EQ(capture.start(kWebcam, nullptr, false, 320, 240), 0);
    EXPECT_EQ(io->openHandles(), 1);
    EXPECT_EQ(io->state("/dev/video0").width, 320u);
    // 320x240 is scaled into the small frame.
    EXPECT_TRUE(waitFor([&] { return frameMatches(capture, false, kLossy); }));
    capture.stop();
    // The second stop finds nothing running and has to be harmless.
    capture.stop();
    expectReleased(*io, "/dev/video0");
}

TEST_F(Streaming, UnpluggedCameraIsReportedOnceAndReleased) {
    auto io = replay(cameraNode(0, "Front", "format YUYV\nsize 640x480 30\n") +
                     cameraNode(1, "Back", "format YUYV\nsize 640x480 30\n"));
    CountingCapture capture(io);
    std::atomic<int> reports{0};
    std::atomic<int> refusedControl{0};
    // Set before start, so the handler is in place when the stream's thread begins. It runs on
    // that thread, which is why the counters it touches are atomic.
    capture.setStreamFailureHandler([&] {
        ++reports;
        // The stream's own thread may not start or stop the camera; it must not hang either.
        capture.stop();
        if (capture.start("Back", nullptr, false, 640, 480) == -1)
            ++refusedControl;
    });
    ASSERT_EQ(capture.start("Front", nullptr, false, 640, 480), 0);
    // Waits for real frames first, so that the unplugging hits a running stream and not the start
    // of one.
    ASSERT_TRUE(waitFor([&] { return capture.frames >= 2; }));
    EXPECT_FALSE(capture.streamFailed());

    io->unplug("/dev/video0");
    ASSERT_TRUE(waitFor([&] { return capture.streamFailed(); }, 2000));
    // This counter is the last thing the handler changes, so once it reads 1 both calls have
    // returned without hanging and the number of reports can be checked.
    ASSERT_TRUE(waitFor([&] { return refusedControl == 1; }, 2000));
    EXPECT_EQ(reports, 1);
    capture.stop();
    EXPECT_EQ(capture.graphState(), 3);
    expectReleased(*io, "/dev/video0");

    // The list no longer has it; the other camera starts and the failure is forgotten.
    EXPECT_EQ(capture.enumDevices(), 1);
    EXPECT_EQ(capture.start("Front", nullptr, false, 640, 480), -1);
    // The handler would try to start the camera from within, and it refers to counters that are
    // destroyed before capture is. Removing it keeps it out of the second session and out of the
    // teardown.
    capture.setStreamFailureHandler(nullptr);
    ASSERT_EQ(capture.start("Back", nullptr, false, 640, 480), 0);
    EXPECT_FALSE(capture.streamFailed());
    capture.stop();
}

TEST_F(Streaming, CameraThatStopsDeliveringCountsAsFailed) {
    auto io = replay(cameraNode(0, "Camera", "format YUYV\nsize 640x480 30\n"));
    io->limitFrames("/dev/video0", 3);
    CountingCapture capture(io);
    // Shortened before start so that the stall is noticed well within the wait below.
    capture.setStallTimeout(300);
    ASSERT_EQ(capture.start("Camera", nullptr, false, 640, 480), 0);
    ASSERT_TRUE(waitFor([&] { return capture.streamFailed(); }, 3000));
    // Exact, because the device gives out three frames and then goes silent: the failure comes
    // from the silence, after every frame had been handed over.
    EXPECT_EQ(capture.frames, 3);
    capture.stop();
    expectReleased(*io, "/dev/video0");
}

TEST_F(Streaming, CameraThatSendsOnlyDamagedFramesCountsAsFailed) {
    auto io = replay(cameraNode(0, "Camera", "format MJPG compressed\nsize 640x480 30\n"));
    io->damageFrames("/dev/video0");
    CountingCapture capture(io);
    capture.setStallTimeout(300);
    ASSERT_EQ(capture.start("Camera", nullptr, false, 640, 480), 0);
    ASSERT_TRUE(waitFor([&] { return capture.streamFailed(); }, 3000));
    // Buffers keep arriving from the device while none becomes a picture, and neither counting
    // override is reached. The stall limit must therefore go by usable pictures; one that went by
    // arriving buffers would never expire here.
    EXPECT_GT(io->state("/dev/video0").framesDelivered, 3);
    EXPECT_EQ(capture.frames, 0);
    capture.stop();
    expectReleased(*io, "/dev/video0");
}
