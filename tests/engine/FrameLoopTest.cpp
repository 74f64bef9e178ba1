// Camera and desktop loops on a replayed camera: what reaches the feed, the last-frame buffers
// and the preview, and how a loop ends.
#include "EngineTestSupport.h"

#include "ReplayFrames.h"
#include "engine/FrameFeed.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace enginetest;

namespace {

// chooseSize writes this as CapName for every start(), including the tests that replay a different
// camera or none.
const char kCard[] = "UVC Camera (046d:0825)";
// Largest difference near() accepts in a channel, inclusive: an expected 200 matches 176 to 224.
constexpr int kTolerance = 24;

// EXPECT is used because googletest's ASSERT macros cannot be used in a function that returns a
// value; a failed load is reported and the null pointer is still returned.
std::shared_ptr<ReplayVideoIo> webcam() {
    std::string error;
    auto io =
        ReplayVideoIo::fromFile(std::string(VH_CAPTURE_REPLAY_DIR) + "/uvc-webcam.replay", &error);
    EXPECT_TRUE(io) << error;
    return io;
}

// Pixel (x, y) from the top-left of a bottom-up picture with this many bytes per pixel.
const unsigned char *at(const unsigned char *picture, int bytes, int width, int height, int x,
                        int y) {
    // The stored rows run from the bottom, so y is flipped. For (160, 120) in a 640 x 480 picture
    // the row is 479 - 120 = 359 and the pixel index 359 * 640 + 160 = 229,920, which is then
    // multiplied by the bytes per pixel.
    return picture + ((static_cast<std::size_t>(height) - 1 - y) * width + x) * bytes;
}

// Channels are compared in blue, green, red order and a fourth byte is ignored, so the same check
// serves 3-byte feeds and 4-byte frames.
bool near(const unsigned char *pixel, ReplayColour colour) {
    return std::abs(pixel[0] - colour.blue) <= kTolerance &&
           std::abs(pixel[1] - colour.green) <= kTolerance &&
           std::abs(pixel[2] - colour.red) <= kTolerance;
}

// The replayed camera shows four coloured quadrants.
bool showsCamera(const unsigned char *picture, int bytes, int width, int height) {
    // The samples are the quadrant centres, far from the edges where scaling would mix two
    // colours: x 160 and 480, y 120 and 360 for 640 x 480.
    const int l = width / 4, r = width * 3 / 4, t = height / 4, b = height * 3 / 4;
    return near(at(picture, bytes, width, height, l, t), ReplayFrames::kTopLeft) &&
           near(at(picture, bytes, width, height, r, t), ReplayFrames::kTopRight) &&
           near(at(picture, bytes, width, height, l, b), ReplayFrames::kBottomLeft) &&
           near(at(picture, bytes, width, height, r, b), ReplayFrames::kBottomRight);
}

// Deletes all settings first, so nothing an earlier test left can influence the next engine. The
// folder has to be made again because ofstream does not create folders.
void chooseSize(int width, int height) {
    std::filesystem::remove_all(homeFolder() + "/.config");
    std::filesystem::create_directories(std::filesystem::path(configFilePath()).parent_path());
    // The temporary stream closes at the end of the statement, so the file is complete before
    // start() makes the engine.
    std::ofstream(configFilePath())
        << "[Caputure]\nCapName=" << kCard << "\nCapOutWidth=" << width
        << ".000000\nCapOutHeight=" << height << ".000000\n[Version]\nversion=1.140000\n";
}

// Each test calls start() to get an engine with its own settings and camera; the loops then run
// beside the test, which watches their shared state through waitFor.
class FrameLoops : public ::testing::Test {
protected:
    // googletest also runs this after a failed ASSERT in the test body, so loops are ended on that
    // path too.
    void TearDown() override {
        if (!engine)
            return;
        // Both loops are stopped whichever the test started. The wait has to follow, because a
        // stop can return while its loop is still finishing.
        engine->stopPlay();
        engine->stopPlayScreen();
        ASSERT_TRUE(engine->waitForLoopsToEnd(15000));
        EXPECT_EQ(engine->mainSource, SourceNone);
        EXPECT_EQ(engine->subSource, SourceNone);
        // Cleared only after the loops have ended, so none of them can be using the window at this
        // moment.
        engine->mainWidget = nullptr;
        // Message boxes such as the camera warning would otherwise stay open into the next test.
        for (QWidget *widget : QApplication::topLevelWidgets())
            widget->close();
    }

    // The order matters: the settings file is written before the engine exists, and the window is
    // attached before Init. The default argument is evaluated at each call, so every test that
    // uses it gets a fresh camera.
    void start(int width, int height, std::shared_ptr<ReplayVideoIo> replayIo = webcam()) {
        chooseSize(width, height);
        io = std::move(replayIo);
        engine = makeEngine(io);
        switchBeautyOff(*engine);
        engine->mainWidget = &window;
        // Init gets 640 x 480 whatever size was chosen; the 1280 x 720 test checks that outWidth
        // follows the settings file.
        engine->Init(640, 480);
        ASSERT_TRUE(engine->glReady);
    }

    // Members are destroyed in reverse order, so the engine goes first, while its window and
    // camera still exist. Keep the engine last.
    std::shared_ptr<ReplayVideoIo> io;
    FakeStudioWindow window;
    std::unique_ptr<CaptureManager> engine;
};

} // namespace

TEST_F(FrameLoops, CameraSessionFillsFeedLastFrameAndPreview) {
    start(640, 480);
    // A copy is needed because the loop overwrites the feed's own memory; the end of the test
    // compares against it.
    const std::vector<unsigned char> idle(engine->feed->picture640(),
                                          engine->feed->picture640() + FrameFeed::kSmallBytes);
    ASSERT_EQ(engine->startPlay(), 0);
    // The feed has 3 bytes per pixel and the last frame 4, and the camera must show in both at the
    // same poll.
    ASSERT_TRUE(waitFor([&] {
        return showsCamera(engine->feed->picture640(), 3, 640, 480) &&
               showsCamera(engine->lastFrame640.get(), 4, 640, 480);
    }));
    EXPECT_EQ(engine->mainSource, SourceCamera);
    // The flag is 1 while the 640 x 480 picture is in use; the 1280 x 720 test sees 2.
    EXPECT_EQ(*engine->feed->flagByte(), 1);
    EXPECT_EQ(engine->lastFrame640[3], 255);
    ASSERT_TRUE(waitFor([&] { return window.preview.repaints > 2; }));
    const QImage preview = window.preview.picture();
    EXPECT_EQ(preview.size(), QSize(640, 480));
    // The preview counts rows from the top and the last frame from the bottom, so y 120 is stored
    // row 359; + 2 picks red. No tolerance is given: the preview must carry the frame's exact
    // value.
    EXPECT_EQ(preview.pixelColor(160, 120).red(), engine->lastFrame640[(359 * 640 + 160) * 4 + 2]);

    engine->stopPlay();
    ASSERT_TRUE(waitFor([&] { return engine->cameraLoopDone == 1; }));
    EXPECT_EQ(engine->mainSource, SourceNone);
    EXPECT_EQ(engine->cameraRunning, 0);
    // The idle picture is back in the feed.
    EXPECT_EQ(std::memcmp(engine->feed->picture640(), idle.data(), idle.size()), 0);
}

// Takes one engine through three states: camera alone, camera with the desktop in the corner,
// desktop alone. Each step builds on the state the previous one left.
TEST_F(FrameLoops, HighPathWithDesktopAsSmallPictureSharesTheFrame) {
    start(1280, 720);
    ASSERT_EQ(engine->outWidth, 1280);
    ASSERT_EQ(engine->startPlay(), 0);
    ASSERT_TRUE(
        waitFor([&] { return showsCamera(engine->feed->picture1280(), 3, 1280, 720); }, 8000));
    EXPECT_EQ(*engine->feed->flagByte(), 2);
    // The preview is letterboxed: black bands of 60 rows.
    ASSERT_TRUE(waitFor([&] { return window.preview.pictures > 0; }));
    // 1280 x 720 halves to 640 x 360, leaving 120 of 480 rows; row 30 is the middle of the upper
    // band.
    EXPECT_EQ(window.preview.picture().pixelColor(320, 30), QColor(0, 0, 0));

    {
        // The desktop's content is painted by hand under the frame's lock. The inner block
        // releases that lock before the desktop loop is started.
        std::lock_guard<CCodecMutex> guard(engine->screenFrameLock);
        for (std::size_t p = 0; p < 640u * 480u; ++p) {
            unsigned char *pixel = engine->screenFrame.get() + p * 4;
            pixel[0] = 255, pixel[1] = 0, pixel[2] = 255, pixel[3] = 255; // magenta desktop
        }
    }
    // Both are set before startPlayScreen, so the loop starts with the dialog marked open and the
    // desktop marked as running.
    engine->screenDialogOpen = true;
    engine->screenRunning = 1;
    ASSERT_EQ(engine->startPlayScreen(), 0);
    ASSERT_TRUE(waitFor([&] { return engine->subSource == SourceScreen; }));
    // The role is 1 while the desktop is the small picture and becomes 2 once it is the main one.
    EXPECT_EQ(engine->screenRole, 1);

    // A 200 x 150 sub-screen leaves a 400 x 225 box at the bottom right, filled by the desktop.
    const unsigned char *feed = engine->feed->picture1280();
    const auto isMagenta = [](const unsigned char *p) {
        return p[0] > 230 && p[1] < 25 && p[2] > 230;
    };
    // The box starts at x 1280 - 400 = 880 and y 720 - 225 = 495. Two opposite corners are probed
    // in the feed, a third in the last frame.
    ASSERT_TRUE(waitFor([&] {
        return isMagenta(at(feed, 3, 1280, 720, 880, 495)) &&
               isMagenta(at(feed, 3, 1280, 720, 1279, 719)) &&
               isMagenta(at(engine->lastFrame1280.get(), 4, 1280, 720, 880, 719));
    }));
    // Lets more frames go by, so the checks outside the box do not rest on a single moment.
    QThread::msleep(150);
    // One pixel left of the box and one pixel above it must still belong to the camera.
    EXPECT_FALSE(isMagenta(at(feed, 3, 1280, 720, 879, 719)));
    EXPECT_FALSE(isMagenta(at(feed, 3, 1280, 720, 880, 494)));
    EXPECT_TRUE(near(at(feed, 3, 1280, 720, 320, 540), ReplayFrames::kBottomLeft));

    // Switching the camera off promotes the desktop to the main picture.
    engine->stopPlay();
    engine->cameraSwitchedOff();
    // There is no wait here: the promotion has to be complete when cameraSwitchedOff returns.
    EXPECT_EQ(engine->mainSource, SourceScreen);
    EXPECT_EQ(engine->screenRole, 2);
    ASSERT_TRUE(waitFor([&] { return engine->cameraLoopDone == 1; }));
    // The desktop alone at a 1280 x 720 setting writes the 640 x 480 picture.
    const unsigned char *small = engine->feed->picture640();
    ASSERT_TRUE(waitFor(
        [&] {
            // The far corner together with one near the top left shows that the desktop fills the
            // picture instead of a corner box.
            return isMagenta(at(small, 3, 640, 480, 10, 10)) &&
                   isMagenta(at(small, 3, 640, 480, 639, 479));
        },
        10000))
        << "main " << engine->mainSource << " sub " << engine->subSource << " screen running "
        << engine->screenRunning << " pixel " << int(at(small, 3, 640, 480, 10, 10)[0]) << ","
        << int(at(small, 3, 640, 480, 10, 10)[1]) << "," << int(at(small, 3, 640, 480, 10, 10)[2]);
}

TEST_F(FrameLoops, CameraThatCannotStartLeavesTheIdlePicture) {
    start(640, 480, replay(cameraText(0, "Busy Cam", {"640x480 30 15"}, "busy\n")));
    const std::vector<unsigned char> idle(engine->feed->picture640(),
                                          engine->feed->picture640() + FrameFeed::kSmallBytes);
    // Starting still succeeds, because the busy camera is only discovered by the loop; the failure
    // shows later in the loop's state and the window's button.
    ASSERT_EQ(engine->startPlay(), 0);
    ASSERT_TRUE(waitFor([&] { return engine->cameraLoopDone == 1 && window.cameraButtonOff > 0; }));
    EXPECT_EQ(engine->cameraRunning, 0);
    EXPECT_EQ(engine->mainSource, SourceNone);
    EXPECT_EQ(std::memcmp(engine->feed->picture640(), idle.data(), idle.size()), 0);
    // The warning is shown on the GUI thread without blocking the loop.
    ASSERT_TRUE(waitFor([] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *box = qobject_cast<QMessageBox *>(widget);
                box && box->windowTitle() == "Warn" && box->text() == "摄像头已在别处使用了！")
                return true;
        return false;
    }));
}

TEST_F(FrameLoops, RestartWhileTheLoopWindsDownAndUnplugMidStream) {
    start(640, 480);
    ASSERT_EQ(engine->startPlay(), 0);
    ASSERT_TRUE(waitFor([&] { return engine->mainSource == SourceCamera; }));
    engine->stopPlay();
    // The second start returns only once the first loop has ended, then runs a fresh session.
    ASSERT_EQ(engine->startPlay(), 0);
    ASSERT_TRUE(waitFor([&] { return engine->mainSource == SourceCamera; }));
    // Counting on from here proves that the second session delivers pictures, beyond merely
    // setting the source.
    const int before = window.preview.pictures;
    ASSERT_TRUE(waitFor([&] { return window.preview.pictures > before + 3; }));

    // Nobody calls stopPlay this time: the loop has to notice the loss, end by itself and tell the
    // window.
    io->unplug("/dev/video0");
    ASSERT_TRUE(waitFor([&] { return engine->cameraLoopDone == 1; }, 8000));
    EXPECT_EQ(engine->cameraRunning, 0);
    EXPECT_EQ(engine->mainSource, SourceNone);
    EXPECT_GT(window.cameraButtonOff, 0);
}

TEST_F(FrameLoops, BeautyRendererWorksOnEveryFrame) {
    start(640, 480);
    engine->setBeautyParam(1, 0, "blackwhite", 1);
    ASSERT_EQ(engine->startPlay(), 0);
    // The black-and-white look turns the coloured quadrants grey in the feed.
    const auto grey = [](const unsigned char *p) {
        // Neighbouring channels may differ by at most 11, so blue and red can be up to 22 apart.
        return std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 12;
    };
    ASSERT_TRUE(waitFor([&] {
        const unsigned char *feed = engine->feed->picture640();
        // The source is checked as well, so a grey idle picture cannot pass for a filtered camera
        // frame.
        return engine->mainSource == SourceCamera && grey(at(feed, 3, 640, 480, 160, 120)) &&
               grey(at(feed, 3, 640, 480, 480, 120)) && grey(at(feed, 3, 640, 480, 160, 360));
    }));
    // Changed while the loop is running: the colours must return without a restart.
    engine->setBeautyParam(1, 2, "blackwhite", 0);
    ASSERT_TRUE(waitFor([&] { return showsCamera(engine->feed->picture640(), 3, 640, 480); }));
}

TEST_F(FrameLoops, StartupPublishesTheIdlePictureForOutsideReaders) {
    start(640, 480);
    // Opened by name, the way another process would, without going through the engine's own feed
    // object.
    platform::NamedSharedMemory flag, small, large;
    ASSERT_EQ(flag.openExisting(FrameFeed::kFlagName, FrameFeed::kFlagBytes), 0);
    ASSERT_EQ(small.openExisting(FrameFeed::kSmallName, FrameFeed::kSmallBytes), 0);
    ASSERT_EQ(large.openExisting(FrameFeed::kLargeName, FrameFeed::kLargeBytes), 0);
    EXPECT_EQ(flag.data()[0], 1);
    // The idle card is letterboxed: its top-left corner (pixel 0, 0 at offset 919,680) is a
    // black band in the small picture and card colour in the large stretch (offset 2,760,960).
    const unsigned char *topLeftSmall = small.data() + 919680;
    EXPECT_EQ(topLeftSmall[0] + topLeftSmall[1] + topLeftSmall[2], 0);
    // 719 rows of 1280 pixels at 3 bytes come before it, because the top row is stored last.
    const unsigned char *topLeftLarge = large.data() + 2760960;
    EXPECT_GT(topLeftLarge[0] + topLeftLarge[1] + topLeftLarge[2], 0);
    EXPECT_EQ(std::memcmp(small.data(), engine->feed->idle640(), FrameFeed::kSmallBytes), 0);
}

TEST_F(FrameLoops, StartWithoutCameraStartsNothing) {
    start(640, 480, replay(""));
    EXPECT_EQ(engine->startPlay(), -1);
    EXPECT_EQ(engine->cameraRunning, 0);
    // The loop counts as done although none ran, so code that waits for its end does not hang.
    EXPECT_EQ(engine->cameraLoopDone, 1);
    EXPECT_EQ(engine->mainSource, SourceNone);
}

int main(int argc, char **argv) {
    // Qt needs the application object before the first widget, and the fixture's window is built
    // for each test.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
