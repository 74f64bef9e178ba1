// The virtual camera on a replayed machine: device choice, negotiation, the bytes that reach the
// device, size changes, the idle repeat and a device that goes away.
#include "capture/VirtualCameraOutput.h"
#include "LoopbackTestSupport.h"
#include "tests/support/ThreadNames.h"

#include <cerrno>
#include <chrono>
#include <linux/videodev2.h>
#include <mutex>
#include <thread>

using namespace loopbacktest;
using namespace std::chrono_literals;

namespace {

// Channels are listed blue, green, red, so {0, 0, 255} is red and {0, 255, 255} is yellow.
const Bgr kRed{0, 0, 255}, kBlue{255, 0, 0}, kYellow{0, 255, 255};
constexpr const char *kOurs = "/dev/video10";

// Polls every 2 ms for a change made on another thread. The steady clock keeps the time limit
// right when the system time is set.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 5000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        // The clock is read only after the condition has failed, so a sleep that overruns the
        // deadline still gets one last check.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Gives each test a replayed machine and an output that is not started yet, so a test can still
// set options or count handles from zero.
class VirtualCamera : public ::testing::Test {
protected:
    // Two tests also call this by hand to begin each of their cases with a new output. They reset
    // the old output first, so nothing it logs can land in the next case's count.
    void SetUp() override {
        io = machine();
        ASSERT_TRUE(io);
        output = std::make_unique<VirtualCameraOutput>(io, log.hook());
    }

    // Publishes and waits until the device has taken that frame.
    void publishAndWait(const std::vector<unsigned char> &picture, int width, int height) {
        // The count has to be read before publishing. Read afterwards, it could already include
        // this frame, and the wait would then be for one frame too many.
        const int before = io->state(kOurs).framesWritten;
        ASSERT_EQ(output->publish(picture.data(), width, height), 0);
        ASSERT_TRUE(io->waitFrames(kOurs, before + 1, 5000));
    }

    // Uses the stride the device negotiated, so the same call works after a size change: 1280
    // bytes a row at 640 pixels, 2560 at 1280.
    Yuv deviceYuv(int x, int y) const {
        const auto state = io->state(kOurs);
        return yuyvAt(state.lastFrame.data(), static_cast<int>(state.bytesPerLine), x, y);
    }

    // Members are destroyed in reverse order, so the output goes first, while the machine and the
    // log it was given still exist.
    LogLines log;
    std::shared_ptr<ReplayLoopbackIo> io;
    std::unique_ptr<VirtualCameraOutput> output;
};

} // namespace

TEST_F(VirtualCamera, PrefersItsOwnLabelAndNegotiatesYuyvAtTheFrameSize) {
    ASSERT_EQ(output->start(), 0);
    EXPECT_TRUE(output->isRunning());
    // /dev/video9 is usable too, as the second output below shows, so this choice cannot rest on
    // the lowest number.
    EXPECT_EQ(output->devicePath(), kOurs);
    publishAndWait(solidPicture(640, 480, kRed), 640, 480);

    const auto state = io->state(kOurs);
    EXPECT_EQ(state.pixelFormat, static_cast<std::uint32_t>(V4L2_PIX_FMT_YUYV));
    EXPECT_EQ(state.width, 640u);
    EXPECT_EQ(state.height, 480u);
    // Two bytes a pixel without padding: 640 * 2 = 1280 a row, and 1280 * 480 = 614400 for the
    // frame.
    EXPECT_EQ(state.bytesPerLine, 1280u);
    EXPECT_EQ(state.colorspace, static_cast<std::uint32_t>(V4L2_COLORSPACE_SMPTE170M));
    EXPECT_EQ(state.quantization, static_cast<std::uint32_t>(V4L2_QUANTIZATION_LIM_RANGE));
    EXPECT_TRUE(state.streaming);
    ASSERT_EQ(state.lastFrame.size(), 640u * 480u * 2u);
    // Four bytes hold two pixels as Y, U, Y, V. The pair shares U (+1) and V (+3), and in a flat
    // picture the second luma (+2) must equal the first.
    for (std::size_t i = 0; i < state.lastFrame.size(); i += 4) {
        const Yuv pair{state.lastFrame[i], state.lastFrame[i + 1], state.lastFrame[i + 3]};
        ASSERT_TRUE(nearYuv(pair, studioYuv(kRed), 1)) << "byte " << i;
        ASSERT_EQ(state.lastFrame[i], state.lastFrame[i + 2]) << "byte " << i;
    }
    // Readers now see a camera there, so a second program would not pick the same node.
    VirtualCameraOutput second(io, log.hook());
    // The first output must still be streaming here: a replayed node with output caps only shows
    // itself as a capture device while it has a writer.
    ASSERT_EQ(second.start(), 0);
    EXPECT_EQ(second.devicePath(), "/dev/video9");
    // Both outputs write to this log. The path in the text keeps the second output's line out of
    // the count.
    EXPECT_EQ(log.containing("writing to /dev/video10 \"Vantorelle直播伴侣\""), 1);
}

TEST_F(VirtualCamera, TwoColourFrameArrivesUprightAndSizeChangesRenegotiate) {
    ASSERT_EQ(output->start(), 0);
    publishAndWait(feedPicture(640, 480, kRed, kBlue, 100), 640, 480);
    // Red fills rows 0 to 99 and blue starts at row 100. An upside-down frame would show blue at
    // row 0, and a shift by one row would show at 99 or 100.
    EXPECT_TRUE(nearYuv(deviceYuv(5, 0), studioYuv(kRed), 1));
    EXPECT_TRUE(nearYuv(deviceYuv(5, 99), studioYuv(kRed), 1));
    EXPECT_TRUE(nearYuv(deviceYuv(5, 100), studioYuv(kBlue), 1));
    EXPECT_TRUE(nearYuv(deviceYuv(639, 479), studioYuv(kBlue), 1));

    // The colours and the split row change along with the size, so bytes left from the first frame
    // could not pass the checks below.
    publishAndWait(feedPicture(1280, 720, kYellow, kRed, 600), 1280, 720);
    auto state = io->state(kOurs);
    EXPECT_EQ(state.width, 1280u);
    EXPECT_EQ(state.height, 720u);
    EXPECT_EQ(state.lastFrame.size(), 1280u * 720u * 2u);
    EXPECT_TRUE(state.streaming);
    EXPECT_TRUE(nearYuv(deviceYuv(1279, 599), studioYuv(kYellow), 1));
    EXPECT_TRUE(nearYuv(deviceYuv(0, 600), studioYuv(kRed), 1));

    // Same size again: no new negotiation.
    publishAndWait(solidPicture(1280, 720, kBlue), 1280, 720);
    // Two so far: the first frame and the change to 1280x720. The replayed node also counts a
    // format of unchanged size, so a needless negotiation would make this 3.
    EXPECT_EQ(io->state(kOurs).formatChanges, 2);
    publishAndWait(solidPicture(640, 480, kYellow), 640, 480);
    // state() returns a copy, so it has to be fetched again after each publish.
    state = io->state(kOurs);
    EXPECT_EQ(state.formatChanges, 3);
    EXPECT_EQ(state.width, 640u);
    EXPECT_TRUE(nearYuv(deviceYuv(320, 240), studioYuv(kYellow), 1));
}

TEST_F(VirtualCamera, DeviceHeldByAReaderKeepsItsSizeAndGetsScaledFrames) {
    // A held node either accepts the request but answers with its old size, or refuses with EBUSY.
    // The output must end up scaling in both cases.
    for (auto hold : {ReplayLoopbackIo::Hold::KeepFormat, ReplayLoopbackIo::Hold::Busy}) {
        output.reset();
        log.clear();
        SetUp();
        ASSERT_EQ(output->start(), 0);
        publishAndWait(solidPicture(640, 480, kYellow), 640, 480);
        // The hold is set only after a frame has gone through, so the size being kept is the
        // 640x480 just negotiated.
        io->holdFormat(kOurs, hold);
        publishAndWait(feedPicture(1280, 720, kRed, kBlue, 360), 1280, 720);
        const auto state = io->state(kOurs);
        EXPECT_EQ(state.width, 640u);
        EXPECT_EQ(state.height, 480u);
        EXPECT_EQ(state.lastFrame.size(), 640u * 480u * 2u);
        EXPECT_TRUE(state.streaming);
        // The edge at row 360 of 720 lands at row 240 of 480. Rows 10 and 470 are far from it, so
        // blending during scaling cannot touch them.
        EXPECT_TRUE(nearYuv(deviceYuv(320, 10), studioYuv(kRed), 1));
        EXPECT_TRUE(nearYuv(deviceYuv(320, 470), studioYuv(kBlue), 1));
        EXPECT_TRUE(output->isRunning());
        EXPECT_EQ(log.containing("keeps 640x480"), 1);
        output->stop();
    }
}

// A lent picture is converted in place: not while its owner holds the guard (writing it), and
// what reaches the device is the picture as it is once the guard is free.
TEST_F(VirtualCamera, LentPictureIsConvertedInPlaceUnderItsGuard) {
    ASSERT_EQ(output->start(), 0);
    std::mutex guard;
    std::vector<unsigned char> picture = solidPicture(640, 480, kRed);
    {
        // The guard is taken before the picture is lent. The other way round, the writer could
        // convert the red picture at once.
        std::unique_lock<std::mutex> writing(guard);
        ASSERT_EQ(output->lend(picture.data(), 640, 480, guard), 0);
        // That nothing is written can only be shown by waiting: this gives the writer time to
        // break the rule.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(io->state(kOurs).framesWritten, 0);
        const std::vector<unsigned char> blue = solidPicture(640, 480, kBlue);
        // Copies into the existing storage, so the lent pointer stays valid. Blue on the device
        // then proves that the red picture was not copied when it was lent.
        std::copy(blue.begin(), blue.end(), picture.begin());
    }
    ASSERT_TRUE(io->waitFrames(kOurs, 1, 5000));
    EXPECT_TRUE(nearYuv(deviceYuv(320, 240), studioYuv(kBlue), 1));
    // The output outlives this test body, while the picture and its guard do not, so the writer
    // has to stop before they go out of scope.
    output->stop();
    EXPECT_EQ(output->lend(picture.data(), 640, 480, guard), -1);
}

TEST_F(VirtualCamera, LastFrameIsRepeatedWhileNoNewFrameArrives) {
    // A short interval lets the five frames awaited below arrive in about 80 ms.
    output->setRepeatInterval(20ms);
    ASSERT_EQ(output->start(), 0);
    // Nothing is written before the first frame: there is nothing to show yet.
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(io->state(kOurs).framesWritten, 0);
    publishAndWait(feedPicture(640, 480, kRed, kBlue, 240), 640, 480);
    const auto first = io->state(kOurs).lastFrame;
    // One frame was published, so a count of five means at least four repeats.
    ASSERT_TRUE(io->waitFrames(kOurs, 5, 5000));
    const auto state = io->state(kOurs);
    EXPECT_EQ(state.lastFrame, first);
    // Repeats go out in the format already agreed; only the first frame negotiates.
    EXPECT_EQ(state.formatChanges, 1);
}

TEST_F(VirtualCamera, NoLoopbackDeviceCostsOneLogLine) {
    auto cameraOnly = ReplayLoopbackIo::fromText("device /dev/video0\n"
                                                 "  driver uvcvideo\n"
                                                 "  card UVC Camera (046d:0825)\n"
                                                 "  capabilities 0x84a00001\n"
                                                 "  device_caps 0x04200001\n");
    ASSERT_TRUE(cameraOnly);
    // Shares the log with the fixture's output, which is not started here and so must add nothing
    // to it.
    VirtualCameraOutput none(cameraOnly, log.hook());
    EXPECT_EQ(none.start(), -1);
    EXPECT_FALSE(none.isRunning());
    EXPECT_EQ(none.devicePath(), "");
    const auto picture = solidPicture(640, 480, kRed);
    EXPECT_EQ(none.publish(picture.data(), 640, 480), -1);
    none.stop();
    // The failed start, the refused publish and the stop together leave a single line.
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].find("no free v4l2loopback device"), std::string::npos);
    // A node opened during the search has to be closed again when it turns out to be unsuitable.
    EXPECT_EQ(cameraOnly->openHandles(), 0);
}

TEST_F(VirtualCamera, DeviceThatFailsIsLeftWithOneLogLineAndPublishingGoesOn) {
    // Unplugging and EIO both count as the device having gone. Another errno, here EINVAL, is
    // logged as a refused frame instead.
    struct Case {
        const char *name;
        std::function<void(ReplayLoopbackIo &)> fail;
        const char *logged;
    } cases[] = {
        {"unplugged", [](ReplayLoopbackIo &d) { d.unplug(kOurs); }, "went away"},
        {"I/O error", [](ReplayLoopbackIo &d) { d.failWrites(kOurs, EIO); }, "went away"},
        {"other error", [](ReplayLoopbackIo &d) { d.failWrites(kOurs, EINVAL); },
         "refused a frame"},
    };
    for (const Case &c : cases) {
        output.reset();
        log.clear();
        SetUp();
        ASSERT_EQ(output->start(), 0) << c.name;
        const auto picture = solidPicture(640, 480, kRed);
        publishAndWait(picture, 640, 480);
        // The fault comes after one good frame, so it hits a writer that is already streaming. The
        // result of the next publish is not checked, because a repeat may have failed before it.
        c.fail(*io);
        // The next write (fresh or repeated) fails; the output notices and lets go.
        output->publish(picture.data(), 640, 480);
        ASSERT_TRUE(waitUntil([&] { return !output->isRunning(); })) << c.name;
        // There is no wait here: the handle must already be closed by the time isRunning() turns
        // false.
        EXPECT_EQ(io->openHandles(), 0) << c.name;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(output->publish(picture.data(), 640, 480), -1) << c.name;
        // Leaves time for a stray second line to appear before the lines are counted.
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(log.containing(c.logged), 1) << c.name;
        EXPECT_EQ(log.containing("/dev/video10 " + std::string(c.logged)), 1) << c.name;
    }
}

TEST_F(VirtualCamera, NegotiationRefusedLeavesTheDevice) {
    // Another writer took the node between the search and the first frame.
    auto raced = ReplayLoopbackIo::fromText("device /dev/video4\n"
                                            "  driver v4l2 loopback\n"
                                            "  card Vantorelle直播伴侣\n"
                                            "  capabilities 0x85200002\n"
                                            "  device_caps 0x05200002\n"
                                            "  busy\n");
    ASSERT_TRUE(raced);
    VirtualCameraOutput camera(raced, log.hook());
    // The search succeeds because a busy replayed node still answers VIDIOC_QUERYCAP as usual;
    // only S_FMT and STREAMON fail with EBUSY.
    ASSERT_EQ(camera.start(), 0);
    const auto picture = solidPicture(640, 480, kRed);
    // Publishing only hands the frame over, so it returns 0. The refusal happens later on the
    // writer's side, hence the wait.
    ASSERT_EQ(camera.publish(picture.data(), 640, 480), 0);
    ASSERT_TRUE(waitUntil([&] { return !camera.isRunning(); }));
    EXPECT_EQ(log.containing("takes no 640x480 YUYV frames"), 1);
    EXPECT_EQ(raced->openHandles(), 0);
}

TEST_F(VirtualCamera, StopClosesTheDeviceAndStartFindsItAgain) {
    ASSERT_EQ(output->start(), 0);
    EXPECT_EQ(output->start(), 0); // already running
    // A second start() must not open the node again.
    EXPECT_EQ(io->openHandles(), 1);
    publishAndWait(solidPicture(640, 480, kRed), 640, 480);
    // Its writer, as top -H shows it. Threads the writer started (OpenCV's worker pool, when
    // a frame was scaled) inherit the name and outlive it.
    const int writers = threadsNamed("vh-virtual-cam");
    // At least one rather than exactly one, since pool threads from earlier tests may still carry
    // the name. After the stop the count is compared with this one, less the writer.
    EXPECT_GE(writers, 1);
    output->stop();
    // A joined thread leaves the task list a moment after the join returns.
    EXPECT_TRUE(waitUntil([&] { return threadsNamed("vh-virtual-cam") == writers - 1; }));
    // Stopping twice must do no harm.
    output->stop();
    EXPECT_FALSE(output->isRunning());
    EXPECT_EQ(io->openHandles(), 0);
    EXPECT_FALSE(io->state(kOurs).streaming);
    const auto picture = solidPicture(640, 480, kBlue);
    EXPECT_EQ(output->publish(picture.data(), 640, 480), -1);

    // The node can be found again because closing the writer's handle ended the stream, and with
    // it the capture-only caps.
    ASSERT_EQ(output->start(), 0);
    EXPECT_EQ(output->devicePath(), kOurs);
    publishAndWait(picture, 640, 480);
    EXPECT_TRUE(nearYuv(deviceYuv(0, 0), studioYuv(kBlue), 1));
}

TEST_F(VirtualCamera, RefusesFramesOfUnusableSize) {
    ASSERT_EQ(output->start(), 0);
    const auto picture = solidPicture(640, 480, kRed);
    // One flaw a row: no data, no width, an odd width (two pixels share their chroma), a negative
    // height, and a width that is even and positive but still refused.
    struct Case {
        const unsigned char *data;
        int width, height;
    } cases[] = {{nullptr, 640, 480},
                 {picture.data(), 0, 480},
                 {picture.data(), 639, 480},
                 {picture.data(), 640, -1},
                 {picture.data(), 8192, 2}};
    for (const Case &c : cases)
        EXPECT_EQ(output->publish(c.data, c.width, c.height), -1) << c.width << "x" << c.height;
    // Waits in case a refused frame was queued after all; the writer would have sent it by now.
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(io->state(kOurs).framesWritten, 0);
    // A bad frame costs only that frame; the output keeps running.
    EXPECT_TRUE(output->isRunning());
}
