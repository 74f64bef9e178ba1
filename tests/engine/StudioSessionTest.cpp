// The studio session on a replayed camera: the parts it hands the windows, and its camera and
// desktop loops: what reaches the feed, the last-frame buffers and the preview, and how a loop
// ends.
#include "EngineTestSupport.h"

#include "FeedReader.h"
#include "ReplayFrames.h"
#include "engine/FrameFeed.h"
#include "engine/StudioSession.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

using namespace enginetest;

namespace {

bool isGreen(const unsigned char *pixel) {
    return pixel[0] == 30 && pixel[1] == 200 && pixel[2] == 10;
}

const char kCard[] = "UVC Camera (046d:0825)";
constexpr int kTolerance = 24;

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
    return picture + ((static_cast<std::size_t>(height) - 1 - y) * width + x) * bytes;
}

bool near(const unsigned char *pixel, ReplayColour colour) {
    return std::abs(pixel[0] - colour.blue) <= kTolerance &&
           std::abs(pixel[1] - colour.green) <= kTolerance &&
           std::abs(pixel[2] - colour.red) <= kTolerance;
}

// The replayed camera shows four coloured quadrants.
bool showsCamera(const unsigned char *picture, int bytes, int width, int height) {
    const int l = width / 4, r = width * 3 / 4, t = height / 4, b = height * 3 / 4;
    return near(at(picture, bytes, width, height, l, t), ReplayFrames::kTopLeft) &&
           near(at(picture, bytes, width, height, r, t), ReplayFrames::kTopRight) &&
           near(at(picture, bytes, width, height, l, b), ReplayFrames::kBottomLeft) &&
           near(at(picture, bytes, width, height, r, b), ReplayFrames::kBottomRight);
}

void chooseSize(int width, int height) {
    std::filesystem::remove_all(homeFolder() + "/.config");
    std::filesystem::create_directories(std::filesystem::path(configFilePath()).parent_path());
    std::ofstream(configFilePath())
        << "[Caputure]\nCapName=" << kCard << "\nCapOutWidth=" << width
        << ".000000\nCapOutHeight=" << height << ".000000\n[Version]\nversion=1.140000\n";
}

class FrameLoops : public ::testing::Test {
protected:
    void TearDown() override {
        if (!session)
            return;
        bool ended = false;
        QObject scope;
        QObject::connect(session.get(), &StudioSession::shutdownFinished, &scope,
                         [&ended](bool clean) { ended = clean; });
        session->shutdown(15000);
        ASSERT_TRUE(waitFor([&] { return ended; }, 20000));
        EXPECT_EQ(session->sources().roles().main, SourceNone);
        EXPECT_EQ(session->sources().roles().sub, SourceNone);
        session.reset();
        for (QWidget *widget : QApplication::topLevelWidgets())
            widget->close();
    }

    void start(int width, int height, std::shared_ptr<ReplayVideoIo> replayIo = webcam()) {
        chooseSize(width, height);
        io = std::move(replayIo);
        session = makeSession(io);
        switchBeautyOff(*session);
        // Events from the loop threads arrive queued on the test's thread, as a window gets them.
        QObject::connect(session.get(), &StudioSession::cameraStopped, &receiver,
                         [this](CameraStop why) { stops.push_back(why); });
        QObject::connect(session.get(), &StudioSession::warning, &receiver,
                         [this](const QString &text) { warnings << text; });
        session->attachWindow(&window);
        session->initDrawing(640, 480);
        ASSERT_TRUE(session->sourceLoops().glAvailable());
    }

    // The output picture last written, as the photo dialog sees it.
    bool outputShowsCamera() {
        const QImage out = session->outputView().snapshot().convertToFormat(QImage::Format_RGB32);
        const QImage bottomUp = out.mirrored(false, true);
        return showsCamera(bottomUp.constBits(), 4, out.width(), out.height());
    }

    unsigned char *feed640() { return reader().picture640(); }
    unsigned char *feed1280() { return reader().picture1280(); }
    int flag() { return reader().flag(); }
    // Opened once the engine has made the objects.
    FeedReader &reader() {
        if (!feedReader)
            feedReader = std::make_unique<FeedReader>();
        return *feedReader;
    }
    std::unique_ptr<FeedReader> feedReader;

    std::shared_ptr<ReplayVideoIo> io;
    FakeStudioWindow window;
    std::unique_ptr<StudioSession> session;
    QObject receiver;
    std::vector<CameraStop> stops;
    QStringList warnings;
};

} // namespace

TEST_F(FrameLoops, CameraSessionFillsFeedLastFrameAndPreviewAndStopsWithAnEvent) {
    start(640, 480);
    const std::vector<unsigned char> idle(feed640(), feed640() + FrameFeed::kSmallBytes);
    ASSERT_EQ(session->sources().startCamera(), 0);
    ASSERT_TRUE(
        waitFor([&] { return showsCamera(feed640(), 3, 640, 480) && outputShowsCamera(); }));
    EXPECT_EQ(session->sources().roles().main, SourceCamera);
    EXPECT_EQ(flag(), 1);
    ASSERT_TRUE(waitFor([&] { return window.preview.repaints > 2; }));
    const QImage preview = window.preview.picture();
    EXPECT_EQ(preview.size(), QSize(640, 480));
    EXPECT_EQ(preview.pixelColor(160, 120).red(),
              session->outputView().snapshot().pixelColor(160, 120).red());
    // The status line's counters: output frames counted as they are published, and the
    // process's CPU time going on with them.
    const OutputCounters first = session->outputCounters();
    ASSERT_TRUE(waitFor([&] { return session->outputCounters().frames >= first.frames + 3; }));
    const OutputCounters later = session->outputCounters();
    EXPECT_GT(later.cpuNs, first.cpuNs);
    EXPECT_GT(later.rateSince(first).framesPerSecond, 0.0);

    // Stopping only asks: the loop winds down and its end arrives as an event.
    session->sources().stopCamera();
    EXPECT_TRUE(stops.empty() || !session->sourceLoops().cameraLoopEnded());
    ASSERT_TRUE(waitFor([&] { return !stops.empty(); }));
    EXPECT_EQ(stops.front(), CameraStop::ByUser);
    EXPECT_TRUE(session->sourceLoops().cameraLoopEnded());
    EXPECT_EQ(session->sources().roles().main, SourceNone);
    EXPECT_FALSE(session->sources().cameraRunning());
    // The idle picture is back in the feed.
    EXPECT_EQ(std::memcmp(feed640(), idle.data(), idle.size()), 0);
}

TEST_F(FrameLoops, HighPathWithDesktopAsSmallPictureSharesTheFrame) {
    start(1280, 720);
    ASSERT_EQ(session->sources().chosenSize().width(), 1280);
    ASSERT_EQ(session->sources().startCamera(), 0);
    ASSERT_TRUE(waitFor([&] { return showsCamera(feed1280(), 3, 1280, 720); }, 8000));
    EXPECT_EQ(flag(), 2);
    ASSERT_TRUE(waitFor([&] { return session->outputView().snapshot().width() == 1280; }));
    // The preview is letterboxed: black bands of 60 rows.
    ASSERT_TRUE(waitFor([&] { return window.preview.pictures > 0; }));
    EXPECT_EQ(window.preview.picture().pixelColor(320, 30), QColor(0, 0, 0));

    std::vector<unsigned char> magenta(640u * 480u * 4u);
    for (std::size_t p = 0; p < 640u * 480u; ++p) {
        unsigned char *pixel = magenta.data() + p * 4;
        pixel[0] = 255, pixel[1] = 0, pixel[2] = 255, pixel[3] = 255;
    }
    session->sources().writeScreenFrame(magenta.data());
    session->sources().startScreenCapture();
    ASSERT_TRUE(waitFor([&] { return session->sources().roles().sub == SourceScreen; }));
    EXPECT_EQ(session->sources().roles().screen, ScreenRole::Small);

    // A 200 x 150 sub-screen leaves a 400 x 225 box at the bottom right, filled by the desktop.
    const unsigned char *feed = feed1280();
    const auto isMagenta = [](const unsigned char *p) {
        return p[0] > 230 && p[1] < 25 && p[2] > 230;
    };
    ASSERT_TRUE(waitFor([&] {
        return isMagenta(at(feed, 3, 1280, 720, 880, 495)) &&
               isMagenta(at(feed, 3, 1280, 720, 1279, 719));
    }));
    QThread::msleep(150);
    EXPECT_FALSE(isMagenta(at(feed, 3, 1280, 720, 879, 719)));
    EXPECT_FALSE(isMagenta(at(feed, 3, 1280, 720, 880, 494)));
    EXPECT_TRUE(near(at(feed, 3, 1280, 720, 320, 540), ReplayFrames::kBottomLeft));

    // Switching the camera off promotes the desktop to the main picture.
    session->sources().stopCamera();
    EXPECT_EQ(session->sources().roles().main, SourceScreen);
    EXPECT_EQ(session->sources().roles().screen, ScreenRole::Main);
    ASSERT_TRUE(waitFor([&] { return session->sourceLoops().cameraLoopEnded(); }));
    // The desktop alone at a 1280 x 720 setting writes the 640 x 480 picture, and says so.
    const unsigned char *small = feed640();
    ASSERT_TRUE(waitFor(
        [&] {
            return isMagenta(at(small, 3, 640, 480, 10, 10)) &&
                   isMagenta(at(small, 3, 640, 480, 639, 479)) && flag() == 1;
        },
        10000));
}

// The desktop as the main picture beside a 1280 x 720 camera keeps its 4:3 shape: full height,
// black bars at the sides, the camera in the box.
TEST_F(FrameLoops, HighPathDesktopAsMainPictureKeepsItsShape) {
    start(1280, 720);
    ASSERT_EQ(session->sources().startCamera(), 0);
    ASSERT_TRUE(waitFor([&] { return showsCamera(feed1280(), 3, 1280, 720); }, 8000));
    std::vector<unsigned char> magenta(640u * 480u * 4u);
    for (std::size_t p = 0; p < 640u * 480u; ++p) {
        unsigned char *pixel = magenta.data() + p * 4;
        pixel[0] = 255, pixel[1] = 0, pixel[2] = 255, pixel[3] = 255;
    }
    session->sources().writeScreenFrame(magenta.data());
    session->sources().startScreenCapture();
    ASSERT_TRUE(waitFor([&] { return session->sources().roles().sub == SourceScreen; }));
    session->sources().chooseScreenAsMain();
    ASSERT_TRUE(waitFor([&] { return session->sources().roles().main == SourceScreen; }));
    const auto isMagenta = [](const unsigned char *p) {
        return p[0] > 230 && p[1] < 25 && p[2] > 230;
    };
    const auto isBlack = [](const unsigned char *p) { return p[0] + p[1] + p[2] < 30; };
    const unsigned char *feed = feed1280();
    ASSERT_TRUE(waitFor([&] {
        return isMagenta(at(feed, 3, 1280, 720, 640, 100)) &&
               isMagenta(at(feed, 3, 1280, 720, 161, 100)) &&
               isBlack(at(feed, 3, 1280, 720, 80, 100)) &&
               isBlack(at(feed, 3, 1280, 720, 1200, 100));
    }));
    EXPECT_EQ(flag(), 2);
}

TEST_F(FrameLoops, CameraThatCannotStartLeavesTheIdlePicture) {
    start(640, 480, replay(cameraText(0, "Busy Cam", {"640x480 30 15"}, "busy\n")));
    const std::vector<unsigned char> idle(feed640(), feed640() + FrameFeed::kSmallBytes);
    ASSERT_EQ(session->sources().startCamera(), 0);
    ASSERT_TRUE(waitFor([&] { return !stops.empty(); }));
    EXPECT_EQ(stops.front(), CameraStop::Busy);
    EXPECT_FALSE(session->sources().cameraRunning());
    EXPECT_EQ(session->sources().roles().main, SourceNone);
    EXPECT_EQ(std::memcmp(feed640(), idle.data(), idle.size()), 0);
    // The warning is an event for the window to show; the engine opens no window itself.
    ASSERT_TRUE(waitFor([&] { return warnings.contains("摄像头已在别处使用了！"); }));
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<QMessageBox *>(widget), nullptr);
}

TEST_F(FrameLoops, RestartWhileTheLoopWindsDownAndUnplugMidStream) {
    start(640, 480);
    ASSERT_EQ(session->sources().startCamera(), 0);
    ASSERT_TRUE(waitFor([&] { return session->sources().roles().main == SourceCamera; }));
    session->sources().stopCamera();
    // The second start is queued until the first loop has ended, then runs a fresh loop.
    ASSERT_EQ(session->sources().startCamera(), 0);
    EXPECT_TRUE(session->sources().cameraRunning());
    ASSERT_TRUE(waitFor(
        [&] { return stops.size() == 1 && session->sources().roles().main == SourceCamera; }));
    const int before = window.preview.pictures;
    ASSERT_TRUE(waitFor([&] { return window.preview.pictures > before + 3; }));

    io->unplug("/dev/video0");
    ASSERT_TRUE(waitFor([&] { return stops.size() == 2; }, 8000));
    EXPECT_EQ(stops.back(), CameraStop::Lost);
    EXPECT_FALSE(session->sources().cameraRunning());
    EXPECT_EQ(session->sources().roles().main, SourceNone);
}

TEST_F(FrameLoops, BeautyRendererWorksOnEveryFrame) {
    start(640, 480);
    session->effects().setFilter("blackwhite");
    ASSERT_EQ(session->sources().startCamera(), 0);
    // The black-and-white look turns the coloured quadrants grey in the feed.
    const auto grey = [](const unsigned char *p) {
        return std::abs(p[0] - p[1]) < 12 && std::abs(p[1] - p[2]) < 12;
    };
    ASSERT_TRUE(waitFor([&] {
        const unsigned char *feed = feed640();
        return session->sources().roles().main == SourceCamera &&
               grey(at(feed, 3, 640, 480, 160, 120)) && grey(at(feed, 3, 640, 480, 480, 120)) &&
               grey(at(feed, 3, 640, 480, 160, 360));
    }));
    session->effects().removeFilter("blackwhite");
    ASSERT_TRUE(waitFor([&] { return showsCamera(feed640(), 3, 640, 480); }));
}

TEST_F(FrameLoops, StartupPublishesTheIdlePictureForOutsideReaders) {
    start(640, 480);
    platform::NamedSharedMemory flagObject, small, large;
    ASSERT_EQ(flagObject.openExisting(FrameFeed::kFlagName, FrameFeed::kFlagBytes), 0);
    ASSERT_EQ(small.openExisting(FrameFeed::kSmallName, FrameFeed::kSmallBytes), 0);
    ASSERT_EQ(large.openExisting(FrameFeed::kLargeName, FrameFeed::kLargeBytes), 0);
    EXPECT_EQ(flagObject.data()[0], 1);
    // The idle card is letterboxed: its top-left corner (pixel 0, 0 at offset 919,680) is a
    // black band in the small picture and card colour in the large stretch (offset 2,760,960).
    const unsigned char *topLeftSmall = small.data() + 919680;
    EXPECT_EQ(topLeftSmall[0] + topLeftSmall[1] + topLeftSmall[2], 0);
    const unsigned char *topLeftLarge = large.data() + 2760960;
    EXPECT_GT(topLeftLarge[0] + topLeftLarge[1] + topLeftLarge[2], 0);
    // The same picture as a feed of our own prepares it.
    FrameFeed ownFeed;
    ASSERT_EQ(ownFeed.prepareIdlePicture(".//guajian//left_bg.png"), 0);
    EXPECT_EQ(std::memcmp(small.data(), ownFeed.idle640(), FrameFeed::kSmallBytes), 0);
}

TEST_F(FrameLoops, StartWithoutCameraStartsNothing) {
    start(640, 480, replay(""));
    EXPECT_EQ(session->sources().startCamera(), -1);
    EXPECT_FALSE(session->sources().cameraRunning());
    EXPECT_TRUE(session->sourceLoops().cameraLoopEnded());
    EXPECT_EQ(session->sources().roles().main, SourceNone);
}

TEST_F(FrameLoops, StillPictureGoesOutAsTheSmallPictureAfterALargeCameraRun) {
    start(1280, 720);
    ASSERT_EQ(session->sources().startCamera(), 0);
    ASSERT_TRUE(waitFor([&] { return flag() == 2 && showsCamera(feed1280(), 3, 1280, 720); }));
    session->sources().enterPictureMode();
    ASSERT_TRUE(waitFor([&] { return session->sourceLoops().cameraLoopEnded(); }));

    QImage slide(640, 480, QImage::Format_RGB32);
    slide.fill(QColor(10, 200, 30));
    ASSERT_EQ(session->sources().publishStill(slide), 0);
    EXPECT_EQ(flag(), 1);
    const unsigned char *pixel = at(feed640(), 3, 640, 480, 320, 240);
    EXPECT_EQ(pixel[0], 30);
    EXPECT_EQ(pixel[1], 200);
    EXPECT_EQ(pixel[2], 10);
    // The photo dialog sees the still, not the last large camera frame.
    EXPECT_EQ(session->outputView().snapshot().size(), QSize(640, 480));
    EXPECT_EQ(session->outputView().snapshot().pixelColor(320, 240), QColor(10, 200, 30));
    session->sources().leavePictureMode();
    // The slideshow ended: the idle picture goes out at the output's size, and the flag points
    // readers at it instead of leaving them on the last slide.
    EXPECT_EQ(flag(), 2);
    EXPECT_FALSE(isGreen(at(feed1280(), 3, 1280, 720, 640, 360)));
}

TEST_F(FrameLoops, RefusedIdlePictureKeepsThePreviousOne) {
    start(640, 480);
    const std::string garbage = homeFolder() + "/not-a-picture.png";
    std::ofstream(garbage) << "this is not a PNG";
    const std::vector<unsigned char> before(feed640(), feed640() + FrameFeed::kSmallBytes);
    const QString previous = session->sources().idlePicture();
    for (const QString &path : {QString(), QString::fromStdString(garbage),
                                QString::fromStdString(homeFolder() + "/missing.png")}) {
        EXPECT_EQ(session->sources().setIdlePicture(path), -1) << path.toStdString();
        EXPECT_EQ(session->sources().idlePicture(), previous);
        EXPECT_EQ(std::memcmp(feed640(), before.data(), before.size()), 0);
    }
    QImage card(320, 240, QImage::Format_RGB32);
    card.fill(Qt::white);
    const QString good = QString::fromStdString(homeFolder() + "/card.png");
    ASSERT_TRUE(card.save(good));
    EXPECT_EQ(session->sources().setIdlePicture(good), 0);
    EXPECT_NE(std::memcmp(feed640(), before.data(), before.size()), 0);
}

TEST_F(FrameLoops, QuitWithARecordingRunningEndsEveryThread) {
    start(640, 480);
    ASSERT_EQ(session->sources().startCamera(), 0);
    ASSERT_TRUE(waitFor([&] { return session->sources().roles().main == SourceCamera; }));
    QObject scope; // ends the connections below with the test body
    bool started = false;
    QObject::connect(session.get(), &StudioSession::recordingStarted, &scope,
                     [&] { started = true; });
    ASSERT_EQ(session->recorder().startRecording(), 0);
    EXPECT_TRUE(started);
    QThread::msleep(1500);
    bool finished = false, clean = false;
    QObject::connect(session.get(), &StudioSession::shutdownFinished, &scope, [&](bool allEnded) {
        finished = true;
        clean = allEnded;
    });
    session->shutdown();
    ASSERT_TRUE(waitFor([&] { return finished; }, 5000));
    EXPECT_TRUE(clean);
    EXPECT_TRUE(session->allWorkersEnded());
    EXPECT_TRUE(session->sourceLoops().joinEndedLoops().empty());
}

// A window's command reaches the part that owns it in one hop, and the part's reports come
// back as the session's signals.
TEST_F(FrameLoops, CommandsGoToTheirPartsAndReportsComeBackAsSignals) {
    start(640, 480);
    EXPECT_EQ(&session->effects(), static_cast<EffectControl *>(&session->effectState()));
    EXPECT_EQ(&session->sources(), static_cast<SourceControl *>(&session->sourceLoops()));
    EXPECT_EQ(&session->settings(), static_cast<SettingsControl *>(&session->studioSettings()));
    int sourceReports = 0;
    int effectReports = 0;
    QObject::connect(session.get(), &StudioSession::sourcesChanged, &receiver,
                     [&sourceReports] { ++sourceReports; });
    QObject::connect(session.get(), &StudioSession::effectsChanged, &receiver,
                     [&effectReports] { ++effectReports; });
    session->sources().enterPictureMode();
    session->sources().leavePictureMode();
    EXPECT_EQ(sourceReports, 2);
    session->effects().setSubtitleText("直播中");
    EXPECT_EQ(effectReports, 1);
    EXPECT_EQ(session->effectState().subtitle().subtitleText(), "直播中");
    session->settings().setSoundVolume(2000);
    EXPECT_EQ(session->settings().soundVolume(), 1000);
}

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
