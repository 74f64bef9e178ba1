// The engine's pictures on a replayed v4l2loopback device: the idle picture from start-up on,
// the camera's frames at the feed's size, and a missing or vanishing device that only costs a
// log line.
#include "EngineTestSupport.h"
#include "FeedReader.h"

#include "LoopbackTestSupport.h"
#include "ReplayFrames.h"
#include "engine/FrameFeed.h"
#include "engine/StudioSession.h"
#include "platform/Log.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace enginetest;

namespace {

const char kCard[] = "UVC Camera (046d:0825)";
constexpr const char *kDevice = "/dev/video10"; // the node with our card label
// The feed's colour and the device's YUV differ by the scaler's rounding only.
constexpr int kYuvTolerance = 3;

// A failed load is reported by a non-fatal check, so the caller then gets a null pointer.
std::shared_ptr<ReplayVideoIo> webcam() {
    std::string error;
    auto io =
        ReplayVideoIo::fromFile(std::string(VH_CAPTURE_REPLAY_DIR) + "/uvc-webcam.replay", &error);
    EXPECT_TRUE(io) << error;
    return io;
}

// Must run before the session is made, so that the settings are there from its start. It deletes
// all of .config under HOME, which therefore has to be a throwaway folder; the directories are
// made again because ofstream doesn't create them. The temporary stream closes at the end of its
// statement, so the file is complete on return.
void chooseSize(int width, int height) {
    std::filesystem::remove_all(homeFolder() + "/.config");
    std::filesystem::create_directories(std::filesystem::path(configFilePath()).parent_path());
    std::ofstream(configFilePath())
        << "[Caputure]\nCapName=" << kCard << "\nCapOutWidth=" << width
        << ".000000\nCapOutHeight=" << height << ".000000\n[Version]\nversion=1.140000\n";
}

// Reads the whole log as it stands now; a log that can't be opened gives an empty string, and so a
// count of zero.
std::string logText() {
    std::ifstream file(logFolder() + "TorvaneLog_" + std::to_string(logSlot()) + ".log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
int occurrences(const std::string &text, const std::string &part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs a studio session on a replayed webcam and a replayed loopback device. A test calls start
// first, then compares what the device last received with the feed or with the camera's colours;
// TearDown ends the session.
class LoopbackCameraFeed : public ::testing::Test {
protected:
    void TearDown() override {
        if (!session)
            return;
        // Stays false after an unclean shutdown as well, so the wait below fails in both cases: no
        // signal, or a signal that reports false.
        bool ended = false;
        // Context object for the connection: it is destroyed before the flag the lambda refers to,
        // so a late signal can't write to a dead variable.
        QObject scope;
        QObject::connect(session.get(), &StudioSession::shutdownFinished, &scope,
                         [&ended](bool clean) { ended = clean; });
        session->shutdown(15000);
        // Waits longer than the 15000 given to shutdown, so the session's own limit runs out
        // first.
        ASSERT_TRUE(waitFor([&] { return ended; }, 20000));
        session.reset();
        for (QWidget *widget : QApplication::topLevelWidgets())
            widget->close();
    }

    void start(int width, int height, std::shared_ptr<ReplayLoopbackIo> devices) {
        chooseSize(width, height);
        loopback = std::move(devices);
        session = makeSession(webcam(), loopback);
        // Beauty effects would alter the colours that deviceShowsCamera looks for.
        switchBeautyOff(*session);
        session->attachWindow(&window);
        session->initDrawing(640, 480);
        // A fatal check in a helper leaves only the helper; the test body that called start still
        // goes on.
        ASSERT_TRUE(session->sourceLoops().glAvailable());
    }

    // Returns a copy, so frames written later don't change the state a check is looking at.
    ReplayLoopbackIo::State device() const { return loopback->state(kDevice); }

    // The device's last frame equals the feed picture of that size at the quadrants' centres.
    bool deviceShowsFeed(int width, int height) {
        const ReplayLoopbackIo::State now = device();
        // Also covers a device without a full frame yet, and keeps the pixel reads below inside
        // the buffer.
        if (static_cast<int>(now.width) != width || static_cast<int>(now.height) != height ||
            now.lastFrame.size() < static_cast<std::size_t>(now.bytesPerLine) * height)
            return false;
        const FeedReader reader;
        // Any width other than 1280 selects the 640 x 480 picture, so callers may pass only the
        // feed's two sizes.
        const unsigned char *feed = width == 1280 ? reader.picture1280() : reader.picture640();
        for (const auto &point : {std::pair<int, int>{width / 4, height / 4},
                                  {width * 3 / 4, height / 4},
                                  {width / 4, height * 3 / 4},
                                  {width * 3 / 4, height * 3 / 4}}) {
            // The feed is stored bottom-up with 3 bytes a pixel, while the device is read from the
            // top. At 640 x 480 the point (160, 120) is in feed row 359, at byte (359 * 640 + 160)
            // * 3 = 689760.
            const unsigned char *pixel =
                feed +
                ((static_cast<std::size_t>(height) - 1 - point.second) * width + point.first) * 3;
            const loopbacktest::Yuv expected =
                loopbacktest::studioYuv({pixel[0], pixel[1], pixel[2]});
            const loopbacktest::Yuv actual =
                loopbacktest::yuyvAt(now.lastFrame.data(), static_cast<int>(now.bytesPerLine),
                                     point.first, point.second);
            if (!loopbacktest::nearYuv(actual, expected, kYuvTolerance))
                return false;
        }
        return true;
    }

    // The device has the camera's four quadrants (the replayed camera's colours).
    bool deviceShowsCamera(int width, int height) {
        // A single point decides, the centre of the top-left quadrant, and the height isn't
        // compared. The tolerance is 24 because the expected value is the replayed camera's
        // nominal colour, not a pixel read from the feed.
        const ReplayLoopbackIo::State now = device();
        if (static_cast<int>(now.width) != width || now.lastFrame.empty())
            return false;
        const ReplayColour colour = ReplayFrames::colourAt(width / 4, height / 4, width, height);
        const loopbacktest::Yuv expected =
            loopbacktest::studioYuv({colour.blue, colour.green, colour.red});
        return loopbacktest::nearYuv(loopbacktest::yuyvAt(now.lastFrame.data(),
                                                          static_cast<int>(now.bytesPerLine),
                                                          width / 4, height / 4),
                                     expected, 24);
    }

    // Declared before the session, and so destroyed after it, because the session is given a plain
    // pointer to it.
    FakeStudioWindow window;
    // Shared with the session, so a test can inspect or unplug the device while the session is
    // writing to it.
    std::shared_ptr<ReplayLoopbackIo> loopback;
    std::unique_ptr<StudioSession> session;
};

class CameraOutputSizes : public LoopbackCameraFeed, public ::testing::WithParamInterface<QSize> {};

} // namespace

// From start-up the device shows the idle picture and keeps getting it; a camera's frames
// follow at the feed's size (a 1280 x 720 camera renegotiates the device), and when the camera
// stops the idle picture comes back and is repeated.
TEST_P(CameraOutputSizes, IdlePictureThenCameraFramesAtTheFeedSize) {
    const int width = GetParam().width(), height = GetParam().height();
    start(width, height, loopbacktest::machine());
    ASSERT_TRUE(waitFor([&] { return device().framesWritten > 0; }));
    EXPECT_EQ(device().pixelFormat, V4L2_PIX_FMT_YUYV);
    // The idle picture is 640 x 480 for both parameters, even when the configured output is 1280 x
    // 720.
    EXPECT_TRUE(deviceShowsFeed(640, 480));
    const int idleFrames = device().framesWritten;
    ASSERT_TRUE(waitFor([&] { return device().framesWritten >= idleFrames + 2; }, 3000))
        << "the idle picture is not repeated while no source runs";

    ASSERT_EQ(session->sources().startCamera(), 0);
    // For 1280 x 720 this can't succeed until the device has changed its width from the idle
    // picture's 640.
    ASSERT_TRUE(waitFor([&] { return deviceShowsCamera(width, height); }, 8000));
    EXPECT_TRUE(deviceShowsFeed(width, height));
    EXPECT_EQ(device().height, static_cast<std::uint32_t>(height));

    session->sources().stopCamera();
    // Once the loop has ended, no late camera frame can replace the idle picture sampled below.
    ASSERT_TRUE(waitFor([&] { return session->sourceLoops().cameraLoopEnded(); }));
    ASSERT_TRUE(waitFor([&] { return !deviceShowsCamera(width, height); }, 3000));
    // Kept to compare with the device's content two or more writes later: the count proves
    // repetition, the bytes prove it is the same picture.
    const std::vector<unsigned char> idle = device().lastFrame;
    const int afterStop = device().framesWritten;
    ASSERT_TRUE(waitFor([&] { return device().framesWritten >= afterStop + 2; }, 3000));
    EXPECT_EQ(device().lastFrame, idle);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CameraOutputSizes,
                         ::testing::Values(QSize(640, 480), QSize(1280, 720)));

TEST_F(LoopbackCameraFeed, VanishingDeviceCostsOneLogLineAndTheCameraGoesOn) {
    start(640, 480, loopbacktest::machine());
    ASSERT_EQ(session->sources().startCamera(), 0);
    ASSERT_TRUE(waitFor([&] { return deviceShowsCamera(640, 480); }, 8000));

    loopback->unplug(kDevice);
    // Counted after the unplugging, so the pictures awaited next were shown without the device.
    const int before = window.preview.pictures;
    ASSERT_TRUE(waitFor([&] { return window.preview.pictures > before + 10; }, 8000));
    EXPECT_TRUE(session->sources().cameraRunning());
    // More than ten preview pictures have passed by now, so a message for each failed write would
    // show up as a higher count.
    EXPECT_EQ(occurrences(logText(), "went away"), 1) << logText();
}

TEST_F(LoopbackCameraFeed, MachineWithoutDeviceRunsAsBefore) {
    // The text holds nothing but a comment line, which gives a replay without devices.
    start(640, 480, ReplayLoopbackIo::fromText("# no loopback device\n"));
    ASSERT_EQ(session->sources().startCamera(), 0);
    const int before = window.preview.pictures;
    ASSERT_TRUE(waitFor([&] { return window.preview.pictures > before + 5; }, 8000));
    EXPECT_EQ(session->sources().roles().main, SourceCamera);
    EXPECT_EQ(occurrences(logText(), "no free v4l2loopback device"), 1) << logText();
}

int main(int argc, char **argv) {
    // Created before any test runs and alive until the last one ends: sessions, widgets and the
    // event processing in waitFor depend on it.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
