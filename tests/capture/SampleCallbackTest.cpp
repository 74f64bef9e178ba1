// The sample callback: which delivered frames reach which output frame, and how.
#include "CaptureTestSupport.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

using namespace capturetest;

namespace {

// The quadrant picture as a bottom-up 24-bit frame, the way the stream delivers it.
std::vector<unsigned char> bottomUpFrame(int width, int height) {
    // The cast comes first so the whole product is computed in size_t. Rows are packed at three
    // bytes a pixel, with no padding.
    std::vector<unsigned char> frame(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const ReplayColour c = ReplayFrames::colourAt(x, y, width, height);
            // Picture row y lands in memory row height - 1 - y. At 640x480 the top row therefore
            // starts at byte 479 * 640 * 3 = 919680, and the bottom row at byte 0.
            unsigned char *p = &frame[(static_cast<std::size_t>(height - 1 - y) * width + x) * 3];
            p[0] = c.blue;
            p[1] = c.green;
            p[2] = c.red;
        }
    }
    return frame;
}

// Gives the tests read access to m_frameImage. The reference shows the record as it stands at the
// moment of reading, so check it before the next frame is delivered.
class ProbeCapture : public CCaptureVideo {
public:
    ProbeCapture() : CCaptureVideo(nullptr) {}
    const EM::EffectImage &frameImage() const { return m_frameImage; }
};

// Differs from the 255 written as the fourth byte, the 0 of the black bars and the 99 that fills
// the dropped frames, so a stray write of any of these shows up.
constexpr unsigned char kUntouched = 7;

// Needs both output buffers, so call it after initGraph and before the frame under test is
// delivered.
void markUntouched(CCaptureVideo &capture) {
    std::memset(capture.frame640.get(), kUntouched, kFrame640Bytes);
    std::memset(capture.frame1280.get(), kUntouched, kFrame1280Bytes);
}

bool untouched(const FrameBuffer &frame, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        if (frame.get()[i] != kUntouched)
            return false;
    }
    return true;
}

// The four quadrant centres of a 640x480 or 1280x720 output, checked against the pattern.
void expectQuadrants(const FrameBuffer &frame, int width, int height, int tolerance,
                     bool mirrored = false) {
    // For 640x480 the points are (160,120), (480,120), (160,360) and (480,360), far from the
    // quadrant borders where scaling could blend two colours.
    const int left = width / 4, right = width * 3 / 4, top = height / 4, bottom = height * 3 / 4;
    // A mirrored picture swaps left and right only. The sample points stay put and the expected
    // colours change sides, so top and bottom are still checked.
    const ReplayColour tl = mirrored ? ReplayFrames::kTopRight : ReplayFrames::kTopLeft;
    const ReplayColour tr = mirrored ? ReplayFrames::kTopLeft : ReplayFrames::kTopRight;
    const ReplayColour bl = mirrored ? ReplayFrames::kBottomRight : ReplayFrames::kBottomLeft;
    const ReplayColour br = mirrored ? ReplayFrames::kBottomLeft : ReplayFrames::kBottomRight;
    EXPECT_TRUE(near(pixelAt(frame, width, height, left, top), tl, tolerance));
    EXPECT_TRUE(near(pixelAt(frame, width, height, right, top), tr, tolerance));
    EXPECT_TRUE(near(pixelAt(frame, width, height, left, bottom), bl, tolerance));
    EXPECT_TRUE(near(pixelAt(frame, width, height, right, bottom), br, tolerance));
}

} // namespace

class SampleCallback : public ::testing::Test {};

TEST_F(SampleCallback, ExactSizesAreWidenedByteForByte) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{640, 480}, Case{1280, 720}}) {
        SCOPED_TRACE(c.width);
        ProbeCapture capture;
        capture.initGraph(640, 480);
        capture.setFrameSize(c.width, c.height);
        markUntouched(capture);
        std::vector<unsigned char> frame = bottomUpFrame(c.width, c.height);
        // The callback gets a writable pointer, so the comparison uses a copy that it cannot
        // alter.
        const std::vector<unsigned char> original = frame;
        EXPECT_EQ(capture.BufferCB(0.0, frame.data(), static_cast<long>(frame.size())), 0);

        const bool large = c.width == 1280;
        const FrameBuffer &target = large ? capture.frame1280 : capture.frame640;
        const FrameBuffer &other = large ? capture.frame640 : capture.frame1280;
        bool same = true;
        // Pixel i moves from byte 3i to byte 4i, so the bottom-up row order is kept. Pixel 100,
        // for example, goes from bytes 300-302 to 400-402, and byte 403 must be 255.
        for (std::size_t i = 0; i < original.size() / 3 && same; ++i) {
            const unsigned char *out = target.get() + i * 4;
            same = std::memcmp(out, &original[i * 3], 3) == 0 && out[3] == 255;
        }
        EXPECT_TRUE(same);
        EXPECT_TRUE(untouched(other, large ? kFrame640Bytes : kFrame1280Bytes));

        // The record handed to the effect chain describes the delivered frame.
        const EM::EffectImage &image = capture.frameImage();
        // The record points into the caller's buffer, not at a copy, so it is checked while that
        // vector is still alive.
        EXPECT_EQ(image.pixels, frame.data());
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.stride, c.width * 3);
        EXPECT_EQ(image.storage, 0);
        EXPECT_EQ(image.pixelFormat, 0);
        EXPECT_EQ(image.rowOrder, 1);
        EXPECT_EQ(image.reserved1, 0);
        EXPECT_EQ(image.reserved2, 0);
    }
}

TEST_F(SampleCallback, OtherExpectedSizesAreScaledIntoTheSmallFrame) {
    ProbeCapture capture;
    capture.initGraph(640, 480);

    // 320x240 has the same 4:3 shape as the output, so it doubles to fill 640x480 and leaves no
    // bars.
    capture.setFrameSize(320, 240);
    std::vector<unsigned char> small = bottomUpFrame(320, 240);
    capture.BufferCB(0.0, small.data(), static_cast<long>(small.size()));
    expectQuadrants(capture.frame640, 640, 480, 2);

    // A wide picture keeps its shape: 1024x576 becomes 640x360 between black bars.
    capture.setFrameSize(1024, 576);
    std::vector<unsigned char> wide = bottomUpFrame(1024, 576);
    capture.BufferCB(0.0, wide.data(), static_cast<long>(wide.size()));
    const unsigned char black[4] = {0, 0, 0, 255};
    // The scale is 640 / 1024 = 0.625, giving 360 rows with 60 spare above and below, so rows 10
    // and 470 lie in the bars. The earlier 320x240 picture filled this same buffer, so the bars
    // must really be painted over it.
    EXPECT_EQ(std::memcmp(pixelAt(capture.frame640, 640, 480, 320, 10), black, 4), 0);
    EXPECT_EQ(std::memcmp(pixelAt(capture.frame640, 640, 480, 320, 470), black, 4), 0);
    // The picture covers rows 60 to 419, which puts its quadrant centres at rows 60 + 90 = 150 and
    // 60 + 270 = 330.
    EXPECT_TRUE(near(pixelAt(capture.frame640, 640, 480, 160, 150), ReplayFrames::kTopLeft, 2));
    EXPECT_TRUE(near(pixelAt(capture.frame640, 640, 480, 480, 330), ReplayFrames::kBottomRight, 2));
}

TEST_F(SampleCallback, FramesThatFitNoPathAreDropped) {
    struct Case {
        const char *what;
        int expectedWidth, expectedHeight;
        long length;
    };
    // The length has to match the expected size exactly. 640x480 needs 921600 bytes, so 921597 is
    // refused, and 800x600 needs 1440000 but is given 1769472.
    const std::vector<Case> cases = {
        {"1280x720 frame while 640 wide frames are expected", 640, 480, 1280L * 720 * 3},
        {"640x480 frame while 1280 wide frames are expected", 1280, 720, 640L * 480 * 3},
        {"one pixel short", 640, 480, 640L * 480 * 3 - 3},
        {"scaled size with a frame of another size", 800, 600, 1024L * 576 * 3},
        {"empty", 640, 480, 0},
    };
    // Sized for the longest case, 2764800 bytes, so no length passed below reaches past the end of
    // the buffer.
    std::vector<unsigned char> buffer(1280 * 720 * 3, 99);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ProbeCapture capture;
        capture.initGraph(640, 480);
        capture.setFrameSize(c.expectedWidth, c.expectedHeight);
        markUntouched(capture);
        // A dropped frame also returns 0, so only the untouched buffers reveal the drop.
        EXPECT_EQ(capture.BufferCB(0.0, buffer.data(), c.length), 0);
        EXPECT_TRUE(untouched(capture.frame640, kFrame640Bytes));
        EXPECT_TRUE(untouched(capture.frame1280, kFrame1280Bytes));
    }

    // Before the output frames exist every frame is dropped.
    ProbeCapture early;
    std::vector<unsigned char> frame = bottomUpFrame(640, 480);
    EXPECT_EQ(early.BufferCB(0.0, frame.data(), static_cast<long>(frame.size())), 0);
    EXPECT_FALSE(early.frame640);
}

TEST_F(SampleCallback, TheEffectChainIsDrawnOnEveryPath) {
    struct Case {
        int width, height;
        bool large;
    };
    // One size for each route: widened into the small frame, widened into the large frame, and
    // scaled into the small frame.
    for (const Case c : {Case{640, 480, false}, Case{1280, 720, true}, Case{320, 240, false}}) {
        SCOPED_TRACE(c.width);
        ProbeCapture capture;
        capture.initGraph(640, 480);
        capture.applyEffect({EffectKind::Mirror, {{"hflip", "true"}}, EffectOp::Add});
        capture.setFrameSize(c.width, c.height);
        std::vector<unsigned char> frame = bottomUpFrame(c.width, c.height);
        capture.BufferCB(0.0, frame.data(), static_cast<long>(frame.size()));
        if (c.large)
            expectQuadrants(capture.frame1280, 1280, 720, 0, true);
        else
            expectQuadrants(capture.frame640, 640, 480, 2, true);
        // The checks above do not end the test when they fail, so each Add is still paired with
        // its Remove.
        capture.applyEffect({EffectKind::Mirror, {}, EffectOp::Remove});
    }
}

// A frame the stream converts itself goes into the callback's own 4-byte frame, gets the effect
// chain there and reaches the camera loop by a swap of buffers; each frame is taken once.
TEST_F(SampleCallback, ConvertedFramesAreTakenOnceWithoutACopy) {
    ProbeCapture capture;
    capture.initGraph(640, 480);
    capture.setFrameSize(1280, 720);
    EXPECT_EQ(capture.convertTarget(640, 480), nullptr);  // not the size expected now
    EXPECT_EQ(capture.convertTarget(1024, 576), nullptr); // not an output size
    unsigned char *target = capture.convertTarget(1280, 720);
    ASSERT_NE(target, nullptr);

    // Plays the part of the stream's own conversion: same bottom-up order, widened to four bytes
    // with the last set to 255.
    const std::vector<unsigned char> narrow = bottomUpFrame(1280, 720);
    for (std::size_t i = 0; i < narrow.size() / 3; ++i) {
        std::memcpy(target + i * 4, &narrow[i * 3], 3);
        target[i * 4 + 3] = 255;
    }
    // The mirror is added before delivery and removed before the frame is taken, so the mirrored
    // picture seen below must have been drawn during delivery.
    capture.applyEffect({EffectKind::Mirror, {{"hflip", "true"}}, EffectOp::Add});
    EXPECT_EQ(capture.deliverConverted(0.0, 1280, 720, false), 0);
    capture.applyEffect({EffectKind::Mirror, {}, EffectOp::Remove});
    EXPECT_EQ(capture.frameImage().pixelFormat, EM::kFormatBgra32);

    FrameBuffer working = makeFrameBuffer(kFrame1280Bytes);
    const unsigned char *given = working.get();
    // Asking for the other output size finds nothing and must not use up the waiting 1280x720
    // frame, which the next call takes.
    EXPECT_FALSE(capture.takeFrame(working, false, std::chrono::milliseconds(0)));
    ASSERT_TRUE(capture.takeFrame(working, true, std::chrono::milliseconds(0)));
    EXPECT_EQ(working.get(), target); // the very frame converted into
    expectQuadrants(working, 1280, 720, 0, true);
    EXPECT_EQ(working.get()[3], 255);
    EXPECT_FALSE(capture.takeFrame(working, true, std::chrono::milliseconds(20)));
    // The loop's old buffer takes the place of the frame it took; no buffer is made or lost.
    EXPECT_EQ(capture.frame1280.get(), given);
    // The buffer just swapped in now serves as frame1280, so the next conversion has to be written
    // somewhere else.
    EXPECT_NE(capture.convertTarget(1280, 720), given);

    // Widened 24-bit frames are taken the same way; a new start forgets what was not taken.
    std::vector<unsigned char> frame = bottomUpFrame(1280, 720);
    capture.BufferCB(0.0, frame.data(), static_cast<long>(frame.size()));
    EXPECT_TRUE(capture.takeFrame(working, true, std::chrono::milliseconds(0)));
    expectQuadrants(working, 1280, 720, 0);
    // This frame is delivered but never taken. After discardFrames, a take with no waiting time
    // must come back empty.
    capture.BufferCB(0.0, frame.data(), static_cast<long>(frame.size()));
    capture.discardFrames();
    EXPECT_FALSE(capture.takeFrame(working, true, std::chrono::milliseconds(0)));

    // A loop waiting for a frame wakes as soon as one is delivered.
    std::thread stream([&capture] {
        // The delay gives the main thread time to start waiting first. If delivery wins anyway,
        // the take still succeeds.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        capture.convertTarget(1280, 720);
        capture.deliverConverted(0.0, 1280, 720, false);
    });
    // Ten seconds is only an upper limit for slow machines. The check must not leave the test
    // early, because destroying a thread that was not joined ends the program.
    EXPECT_TRUE(capture.takeFrame(working, true, std::chrono::seconds(10)));
    stream.join();
}
