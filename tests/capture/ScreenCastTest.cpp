// The desktop source on Wayland end to end: a stand-in ScreenCast portal on a private session
// bus hands out the node of a stand-in screen cast, in a PipeWire graph that also holds our own
// camera node, with node ids that differ from serials and the portal's node id equal to our
// camera's serial, as on a desktop that ran for a while. The portal steps and the stream reader
// must bring the screen's picture back byte for byte, in every pixel layout desktops send, past
// padded rows, crop regions and cursor-only buffers; never read our own camera; and tell a
// monitor from a window by what was asked and answered. Also what the program asks the portal
// for (persistence, the previous run's token) and how a cancelled dialog or a missing portal
// end.
#include "capture/PipeWireCameraOutput.h"
#include "capture/PipeWireScreenStream.h"
#include "capture/PortalScreenCast.h"

#include "PipeWireSession.h"
#include "StandInScreenSource.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <mutex>

using namespace std::chrono_literals;

namespace {

const char *const kPortal = VH_FAKE_PORTAL;
// Debian's interpreter, which has the D-Bus and GLib modules the stand-in portal uses.
const char *const kPython = VH_PORTAL_PYTHON;
constexpr int kScreenWidth = 160, kScreenHeight = 100;

// The screen: red, green and blue bytes, rows top-down; no two neighbours alike.
std::vector<unsigned char> screenPicture(int width, int height) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char *p = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(x * 5 + y);
            p[1] = static_cast<unsigned char>(y * 7 + x * 2);
            p[2] = static_cast<unsigned char>((x ^ y) * 3);
        }
    return rgb;
}

// Whether a BGRx frame shows `rgb`, blue, green and red of every pixel (the padding byte is
// the sender's).
::testing::AssertionResult showsPicture(const PipeWireScreenStream::Frame &frame,
                                        const std::vector<unsigned char> &rgb, int width,
                                        int height) {
    if (frame.width != width || frame.height != height)
        return ::testing::AssertionFailure() << "a picture of " << frame.width << "x"
                                             << frame.height << ", not " << width << "x" << height;
    for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i) {
        const unsigned char *in = &rgb[i * 3], *out = &frame.bgrx[i * 4];
        if (out[0] != in[2] || out[1] != in[1] || out[2] != in[0])
            return ::testing::AssertionFailure()
                   << "pixel " << i % width << "," << i / width << " is " << int(out[2]) << ","
                   << int(out[1]) << "," << int(out[0]) << ", not " << int(in[0]) << ","
                   << int(in[1]) << "," << int(in[2]);
    }
    return ::testing::AssertionSuccess();
}

// The reader's log lines, collected for the checks.
struct LogLines {
    std::mutex lock;
    std::string all;
    PipeWireScreenStream::LogHook hook() {
        return [this](const std::string &line) {
            std::lock_guard<std::mutex> hold(lock);
            all += line + "\n";
        };
    }
    std::string text() {
        std::lock_guard<std::mutex> hold(lock);
        return all;
    }
};

bool waitForPicture(const PipeWireScreenStream &reader, PipeWireScreenStream::Frame &frame) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!reader.latest(frame) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    return frame.sequence != 0;
}

std::string missingParts() {
    std::string missing = PipeWireSession::missingProgram();
    if (missing.empty() &&
        std::system((std::string(kPython) + " -c 'import dbus, gi' 2>/dev/null").c_str()) != 0)
        missing = "python3-dbus or python3-gi";
    return missing;
}

class ScreenCast : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = missingParts();
        if (!missing.empty())
            GTEST_SKIP() << missing << " is not installed; the screen cast cannot be tried";
        session = std::make_unique<PipeWireSession>();
        ASSERT_TRUE(session->ready()) << session->logs();
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(session->busAddress()), QStringLiteral("screen-cast-test")));
        ASSERT_TRUE(bus->isConnected());
        record = session->runtimeDir() + "/portal-calls.jsonl";
    }

    void TearDown() override {
        if (portal > 0)
            PipeWireSession::end(&portal);
        bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("screen-cast-test"));
        screen.reset();
        camera.reset();
        session.reset();
    }

    // Our own camera node showing its own picture, then the stand-in screen, whose node id is
    // our camera's serial (ids and serials made to differ first).
    void startCameraAndScreen() {
        ASSERT_TRUE(StandInScreenSource::churn(*session, 12)) << session->logs();
        camera = std::make_unique<PipeWireCameraOutput>();
        camera->setPreferredSize(640, 480);
        ASSERT_EQ(camera->start(), 0) << session->logs();
        const std::vector<unsigned char> cameraPicture(640u * 480u * 3u, 90);
        ASSERT_EQ(camera->publish(cameraPicture.data(), 640, 480), 0);
        StandInScreenSource::Options options;
        options.stridePad = 64;
        options.left = 8, options.top = 4, options.right = 24, options.bottom = 12;
        options.cursor = true;
        options.idFromSerialOf = PipeWireCameraOutput::kNodeName;
        startScreen(options);
        ASSERT_EQ(screen->nodeId(), screen->wantedId()) << "the screen's id is not our serial";
        ASSERT_NE(screen->nodeId(), camera->nodeId());
        ASSERT_NE(std::uint64_t(screen->nodeId()), screen->serial());
    }

    void startScreen(const StandInScreenSource::Options &options) {
        screen = std::make_unique<StandInScreenSource>(*session);
        const std::string failure = screen->start(picture, kScreenWidth, kScreenHeight, options);
        ASSERT_TRUE(failure.empty()) << failure;
    }

    void startPortal(std::vector<std::string> extra) {
        if (portal > 0)
            PipeWireSession::end(&portal);
        std::remove((record + ".ready").c_str());
        std::vector<std::string> argv = {kPython, kPortal, "--record", record};
        argv.insert(argv.end(), extra.begin(), extra.end());
        portal = session->spawn(argv, "portal.log");
        ASSERT_TRUE(PipeWireSession::waitForPath(record + ".ready", 10000))
            << readAll(session->runtimeDir() + "/portal.log");
    }

    static std::string readAll(const std::string &path) {
        QFile file(QString::fromStdString(path));
        file.open(QIODevice::ReadOnly);
        return file.readAll().toStdString();
    }

    // The options the program sent with `method`, from the portal's record.
    QJsonObject optionsOf(const QString &method) const {
        QFile file(QString::fromStdString(record));
        file.open(QIODevice::ReadOnly);
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject call = QJsonDocument::fromJson(line).object();
            if (call.value("method").toString() == method)
                return call.value("options").toObject();
        }
        return {};
    }

    std::unique_ptr<PipeWireSession> session;
    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<PipeWireCameraOutput> camera;
    std::unique_ptr<StandInScreenSource> screen;
    std::vector<unsigned char> picture = screenPicture(kScreenWidth, kScreenHeight);
    std::string record;
    pid_t portal = 0;
};

TEST_F(ScreenCast, PortalStepsHandOutTheNodeAndTheStreamReadsItsPicture) {
    startCameraAndScreen();
    startPortal({"--node", std::to_string(screen->nodeId()), "--position", "0,0", "--size",
                 "160,100", "--restore-token", "token-of-this-run"});

    PortalScreenCast cast(*bus);
    QSignalSpy started(&cast, &PortalScreenCast::started);
    QSignalSpy failed(&cast, &PortalScreenCast::failed);
    cast.start(QStringLiteral("token-of-last-run"));
    ASSERT_TRUE(started.wait(10000))
        << (failed.isEmpty() ? std::string("no answer") : failed[0][0].toString().toStdString());
    EXPECT_EQ(started[0][0].toString(), QStringLiteral("token-of-this-run"));
    const PortalScreenCast::Stream stream = cast.stream();
    EXPECT_EQ(stream.nodeId, screen->nodeId());
    EXPECT_EQ(stream.sourceType, PortalScreenCast::Monitor);
    EXPECT_TRUE(stream.hasPosition);
    EXPECT_EQ(stream.size, QSize(160, 100));

    // Monitors and windows, remembered until revoked, restored from the last run's token.
    const QJsonObject selected = optionsOf("SelectSources");
    EXPECT_EQ(selected.value("types").toInt(), 3);
    EXPECT_EQ(selected.value("persist_mode").toInt(), 2);
    EXPECT_EQ(selected.value("restore_token").toString(), "token-of-last-run");

    // The portal's node, whose id is our camera's serial: its picture, not our camera's.
    LogLines log;
    PipeWireScreenStream reader(log.hook());
    ASSERT_EQ(reader.start(cast.takePipeWireFd(), stream.nodeId), 0) << log.text();
    EXPECT_EQ(cast.takePipeWireFd(), -1); // handed over once
    PipeWireScreenStream::Frame frame;
    ASSERT_TRUE(waitForPicture(reader, frame)) << log.text() << session->logs();
    EXPECT_TRUE(showsPicture(frame, picture, kScreenWidth, kScreenHeight)) << log.text();
    EXPECT_EQ(camera->negotiatedFormat(), "") << "something read our camera";
    // The log names the node by id and serial, with the picture's size.
    const std::string named = "node " + std::to_string(screen->nodeId()) + " (serial " +
                              std::to_string(screen->serial()) + ")";
    EXPECT_NE(log.text().find(named + ": pictures of 192x116 BGRx"), std::string::npos)
        << log.text();

    // Closing ends the portal session.
    cast.close();
    QCoreApplication::processEvents();
    const auto closeDeadline = std::chrono::steady_clock::now() + 5s;
    while (readAll(record).find("Session.Close") == std::string::npos &&
           std::chrono::steady_clock::now() < closeDeadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(readAll(record).find("Session.Close"), std::string::npos);
}

TEST_F(ScreenCast, OurOwnCameraAndNodesNotOnTheConnectionAreNeverRead) {
    startCameraAndScreen();
    struct Case {
        const char *what;
        std::uint32_t node;
        const char *logged;
    };
    const Case cases[] = {
        {"our own camera", camera->nodeId(), "is one of our own"},
        {"a node that is not there", 4242, "is not on the portal's connection"},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.what);
        startPortal({"--node", std::to_string(each.node)});
        PortalScreenCast cast(*bus);
        QSignalSpy started(&cast, &PortalScreenCast::started);
        cast.start(QString());
        ASSERT_TRUE(started.wait(10000));
        LogLines log;
        PipeWireScreenStream reader(log.hook());
        EXPECT_EQ(reader.start(cast.takePipeWireFd(), cast.stream().nodeId), -1);
        EXPECT_FALSE(reader.isRunning());
        EXPECT_NE(log.text().find(each.logged), std::string::npos) << log.text();
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(camera->negotiatedFormat(), "") << "something read our camera";
}

TEST_F(ScreenCast, MonitorOrWindowFollowsWhatWasAskedAndThePosition) {
    struct Case {
        const char *desktop;
        const char *offered;    // AvailableSourceTypes
        const char *sourceType; // what the back end says it streams
        const char *position;   // empty: none sent
        uint expected;
    };
    const Case cases[] = {
        {"wlroots: monitors only, a monitor called a window", "1", "2", "0,0",
         PortalScreenCast::Monitor},
        {"monitors only, no position", "1", "2", "", PortalScreenCast::Monitor},
        {"both offered, a window with a position", "3", "2", "1920,0", PortalScreenCast::Monitor},
        {"both offered, a window", "3", "2", "", PortalScreenCast::Window},
        {"both offered, a monitor", "3", "1", "0,0", PortalScreenCast::Monitor},
        {"a virtual monitor", "7", "4", "", PortalScreenCast::Monitor},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.desktop);
        std::vector<std::string> options = {"--node",     "4242",          "--types",
                                            each.offered, "--source-type", each.sourceType};
        if (*each.position)
            options.insert(options.end(), {"--position", each.position, "--size", "1280,720"});
        startPortal(options);
        PortalScreenCast cast(*bus);
        QSignalSpy started(&cast, &PortalScreenCast::started);
        cast.start(QString());
        ASSERT_TRUE(started.wait(10000));
        EXPECT_EQ(cast.stream().sourceType, each.expected);
        EXPECT_EQ(cast.stream().reportedSourceType, QString(each.sourceType).toUInt());
    }
}

TEST_F(ScreenCast, OnlyTheKindsTheDesktopOffersAreAskedFor) {
    startPortal({"--node", "4242", "--types", "1"});
    PortalScreenCast cast(*bus);
    QSignalSpy started(&cast, &PortalScreenCast::started);
    cast.start(QString());
    ASSERT_TRUE(started.wait(10000));
    EXPECT_EQ(optionsOf("SelectSources").value("types").toInt(), 1);
    EXPECT_FALSE(optionsOf("SelectSources").contains("restore_token"));
    // A desktop that keeps nothing gives no token: none is kept.
    EXPECT_EQ(started[0][0].toString(), QString());
}

TEST_F(ScreenCast, CancelledDialogAndMissingPortalFailWithAReason) {
    {
        PortalScreenCast cast(*bus);
        QSignalSpy failed(&cast, &PortalScreenCast::failed);
        cast.start(QString());
        ASSERT_TRUE(failed.wait(10000));
        EXPECT_TRUE(failed[0][0].toString().contains(QStringLiteral("屏幕共享服务")));
        EXPECT_FALSE(cast.isActive());
    }
    startPortal({"--node", "4242", "--answer", "cancel"});
    PortalScreenCast cast(*bus);
    QSignalSpy failed(&cast, &PortalScreenCast::failed);
    QSignalSpy started(&cast, &PortalScreenCast::started);
    cast.start(QString());
    ASSERT_TRUE(failed.wait(10000));
    EXPECT_TRUE(failed[0][0].toString().contains(QStringLiteral("取消")))
        << failed[0][0].toString().toStdString();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(cast.isActive());
}

// One row per pixel layout a desktop sends over shared memory, each with padded rows, the
// picture inside a larger buffer behind a crop region, and cursor metadata with buffers that
// only move the cursor; the first row is the plain case.
struct Layout {
    const char *format;
    const char *desktops;
    bool plain;
};

class ScreenLayouts : public ::testing::TestWithParam<Layout> {
protected:
    static void SetUpTestSuite() {
        if (PipeWireSession::missingProgram().empty())
            s_session = new PipeWireSession();
    }
    static void TearDownTestSuite() {
        delete s_session;
        s_session = nullptr;
    }
    static PipeWireSession *s_session;
};

PipeWireSession *ScreenLayouts::s_session = nullptr;

TEST_P(ScreenLayouts, PictureComesBackWhole) {
    if (s_session == nullptr)
        GTEST_SKIP() << PipeWireSession::missingProgram() << " is not installed";
    ASSERT_TRUE(s_session->ready()) << s_session->logs();
    const Layout layout = GetParam();
    const std::vector<unsigned char> picture = screenPicture(kScreenWidth, kScreenHeight);
    StandInScreenSource::Options options;
    options.format = layout.format;
    if (!layout.plain) {
        options.stridePad = 52;
        options.left = 6, options.top = 3, options.right = 10, options.bottom = 7;
        options.cursor = true;
    }
    StandInScreenSource screen(*s_session);
    const std::string failure = screen.start(picture, kScreenWidth, kScreenHeight, options);
    ASSERT_TRUE(failure.empty()) << failure;

    LogLines log;
    PipeWireScreenStream reader(log.hook());
    ASSERT_EQ(reader.start(-1, screen.nodeId()), 0) << log.text();
    PipeWireScreenStream::Frame frame;
    ASSERT_TRUE(waitForPicture(reader, frame)) << log.text() << s_session->logs();
    EXPECT_TRUE(showsPicture(frame, picture, kScreenWidth, kScreenHeight)) << log.text();
    EXPECT_NE(log.text().find(std::string(" ") + layout.format + "\n"), std::string::npos)
        << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ScreenLayouts,
    ::testing::Values(Layout{"BGRx", "every desktop, no padding or metadata", true},
                      Layout{"BGRx", "GNOME, KDE, wlroots (XRGB8888)", false},
                      Layout{"BGRA", "GNOME windows, KDE, wlroots (ARGB8888)", false},
                      Layout{"RGBx", "KDE, wlroots (XBGR8888)", false},
                      Layout{"RGBA", "KDE, wlroots (ABGR8888)", false},
                      Layout{"xRGB", "KDE, wlroots (BGRX8888)", false},
                      Layout{"ARGB", "KDE, wlroots (BGRA8888)", false},
                      Layout{"xBGR", "KDE, wlroots (RGBX8888)", false},
                      Layout{"ABGR", "KDE, wlroots (RGBA8888)", false},
                      Layout{"RGB", "KDE (BGR888)", false}, Layout{"BGR", "KDE (RGB888)", false},
                      Layout{"xRGB_210LE", "wlroots, 10 bits (XRGB2101010)", false},
                      Layout{"ARGB_210LE", "wlroots, 10 bits (ARGB2101010)", false},
                      Layout{"xBGR_210LE", "wlroots, 10 bits (XBGR2101010)", false},
                      Layout{"ABGR_210LE", "wlroots, 10 bits (ABGR2101010)", false},
                      Layout{"RGBx_102LE", "wlroots, 10 bits (RGBX1010102)", false},
                      Layout{"RGBA_102LE", "wlroots, 10 bits (RGBA1010102)", false},
                      Layout{"BGRx_102LE", "wlroots, 10 bits (BGRX1010102)", false},
                      Layout{"BGRA_102LE", "wlroots, 10 bits (BGRA1010102)", false}),
    [](const ::testing::TestParamInfo<Layout> &info) {
        return std::string(info.param.format) + (info.param.plain ? "_plain" : "");
    });

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
