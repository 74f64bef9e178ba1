// The PipeWire camera against a real daemon of the test's own: GStreamer's PipeWire reader finds
// the node by its name and the bytes it reads are the frame we published; a reader that joins
// late still gets the last picture; no daemon and a daemon that goes away cost a log line.
#include "capture/PipeWireCameraOutput.h"
#include "capture/BgrxConverter.h"
#include "capture/YuyvConverter.h"

#include "PipeWireSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <mutex>

using namespace std::chrono_literals;

namespace {

struct Lines {
    PipeWireCameraOutput::LogHook hook() {
        return [this](const std::string &line) {
            std::lock_guard<std::mutex> hold(lock);
            all.push_back(line);
        };
    }
    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> hold(lock);
        return all;
    }
    std::mutex lock;
    std::vector<std::string> all;
};

// Every pixel differs from its neighbours, so a shifted, flipped or swapped picture shows.
std::vector<unsigned char> pattern(int width, int height) {
    std::vector<unsigned char> bgr(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char *p = &bgr[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(x * 7 + y);
            p[1] = static_cast<unsigned char>(y * 3 + x / 5);
            p[2] = static_cast<unsigned char>((x ^ y) + 40);
        }
    return bgr;
}

std::vector<unsigned char> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

class PipeWireCamera : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = PipeWireSession::missingProgram();
        if (!missing.empty())
            GTEST_SKIP() << missing << " is not installed; the PipeWire camera cannot be tried";
        if (!PipeWireSession::onPath("gst-launch-1.0"))
            GTEST_SKIP() << "gst-launch-1.0 is not installed; nothing can read the node back";
        session = std::make_unique<PipeWireSession>();
        ASSERT_TRUE(session->ready()) << session->logs();
        camera = std::make_unique<PipeWireCameraOutput>(lines.hook());
    }

    void TearDown() override {
        camera.reset();
        session.reset();
    }

    // One frame read by GStreamer's PipeWire source, which picks the node by name and asks for
    // the given format and size. Empty when it read nothing.
    std::vector<unsigned char> readOneFrame(const std::string &format, int width, int height) {
        const std::string out = session->runtimeDir() + "/frame.raw";
        std::remove(out.c_str());
        const std::string command =
            "timeout 30 gst-launch-1.0 -q pipewiresrc target-object='" +
            std::string(PipeWireCameraOutput::kNodeName) +
            "' num-buffers=1 always-copy=true ! video/x-raw,format=" + format +
            ",width=" + std::to_string(width) + ",height=" + std::to_string(height) +
            " ! filesink location='" + out + "' > '" + session->runtimeDir() + "/gst.log' 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << readText(session->runtimeDir() + "/gst.log") << session->logs();
        return readFile(out);
    }

    static std::string readText(const std::string &path) {
        const auto bytes = readFile(path);
        return std::string(bytes.begin(), bytes.end());
    }

    Lines lines;
    std::unique_ptr<PipeWireSession> session;
    std::unique_ptr<PipeWireCameraOutput> camera;
};

TEST_F(PipeWireCamera, ReaderGetsThePublishedFrameByteForByteInEachFormat) {
    struct Case {
        const char *format;
        int frameWidth, frameHeight, readerWidth, readerHeight;
    };
    // YUY2 is what browsers read; BGRx what GStreamer and OBS prefer; 1280 x 720 from 640 x 480
    // frames is a reader that chose the other output size.
    const Case cases[] = {{"BGRx", 640, 480, 640, 480},
                          {"YUY2", 1280, 720, 1280, 720},
                          {"BGRx", 640, 480, 1280, 720}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.readerWidth));
        camera->setPreferredSize(c.frameWidth, c.frameHeight);
        ASSERT_EQ(camera->start(), 0) << session->logs();
        EXPECT_NE(camera->nodeId(), 0u);
        EXPECT_EQ(camera->describe(), "PipeWire node " + std::to_string(camera->nodeId()));
        // Published before any reader exists: the reader that joins gets it all the same.
        const auto frame = pattern(c.frameWidth, c.frameHeight);
        ASSERT_EQ(camera->publish(frame.data(), c.frameWidth, c.frameHeight), 0);

        const auto read = readOneFrame(c.format, c.readerWidth, c.readerHeight);
        const bool yuy2 = std::string(c.format) == "YUY2";
        const int stride = c.readerWidth * (yuy2 ? 2 : 4);
        std::vector<unsigned char> expected(static_cast<std::size_t>(stride) * c.readerHeight);
        if (yuy2)
            YuyvConverter().convert(frame.data(), c.frameWidth, c.frameHeight, expected.data(),
                                    c.readerWidth, c.readerHeight, stride);
        else
            BgrxConverter().convert(frame.data(), c.frameWidth, c.frameHeight, expected.data(),
                                    c.readerWidth, c.readerHeight, stride);
        ASSERT_EQ(read.size(), expected.size());
        EXPECT_TRUE(read == expected);
        if (!yuy2 && c.frameWidth == c.readerWidth) {
            // The top-left pixel of the picture is the last row of the bottom-up frame.
            const std::size_t last = static_cast<std::size_t>(c.frameHeight - 1) * c.frameWidth * 3;
            EXPECT_EQ(read[0], frame[last]);
            EXPECT_EQ(read[1], frame[last + 1]);
            EXPECT_EQ(read[2], frame[last + 2]);
        }
        EXPECT_EQ(camera->negotiatedFormat(), std::to_string(c.readerWidth) + "x" +
                                                  std::to_string(c.readerHeight) + " " + c.format);
        camera->stop();
        EXPECT_FALSE(camera->isRunning());
        EXPECT_EQ(camera->describe(), "");
    }
}

TEST_F(PipeWireCamera, RefusesFramesItCannotSendAndWhileStopped) {
    const auto frame = pattern(640, 480);
    EXPECT_EQ(camera->publish(frame.data(), 640, 480), -1); // not started
    ASSERT_EQ(camera->start(), 0);
    EXPECT_EQ(camera->start(), 0); // already running
    EXPECT_EQ(camera->publish(nullptr, 640, 480), -1);
    EXPECT_EQ(camera->publish(frame.data(), 639, 480), -1);
    EXPECT_EQ(camera->publish(frame.data(), 0, 480), -1);
    EXPECT_EQ(camera->publish(frame.data(), 640, PipeWireCameraOutput::kMaxSide + 1), -1);
    EXPECT_EQ(camera->publish(frame.data(), 640, 480), 0);
    camera->stop();
    camera->stop();
    EXPECT_EQ(camera->publish(frame.data(), 640, 480), -1);
}

TEST_F(PipeWireCamera, DaemonThatGoesAwayStopsTheNodeWithOneLogLine) {
    ASSERT_EQ(camera->start(), 0);
    session->stopDaemon();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (camera->isRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(camera->isRunning());
    const auto frame = pattern(640, 480);
    EXPECT_EQ(camera->publish(frame.data(), 640, 480), -1);
    int gone = 0;
    for (const std::string &line : lines.taken())
        gone += line.find("went away") != std::string::npos;
    EXPECT_EQ(gone, 1);
    // A start without the daemon fails and says so.
    EXPECT_EQ(camera->start(), -1);
}

} // namespace

// Without any daemon in the session the camera is one log line and -1.
TEST(PipeWireCameraAlone, WithoutADaemonStartFailsWithOneLogLine) {
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/no-pipewire.XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    Lines lines;
    PipeWireCameraOutput camera(lines.hook());
    EXPECT_EQ(camera.start(), -1);
    EXPECT_FALSE(camera.isRunning());
    ASSERT_EQ(lines.taken().size(), 1u);
    EXPECT_NE(lines.taken()[0].find("no PipeWire daemon"), std::string::npos);
    rmdir(dir.c_str());
}
