// The desktop source on a Wayland desktop, as a user of Debian's, Ubuntu's or Fedora's default
// session meets it: a headless weston with Xwayland, our windows on the Xwayland display, a
// ScreenCast portal (the test's stand-in) over a PipeWire daemon of the test's own, whose node
// shows a known picture of the "screen". The graph is as a desktop that ran for a while has it:
// our own camera node is there too, and the screen's node id is our camera's serial. The node
// sends padded rows, a crop region and cursor metadata, and the portal calls the monitor a
// window, as xdg-desktop-portal-wlr does. Pressing the screen button must leave Xwayland
// running, never speak X to read the screen, and give the portal's picture under the frame's
// inside.
#include "EngineTestSupport.h"

#include "DesktopPattern.h"
#include "DiagnosticLogReader.h"
#include "PipeWireSession.h"
#include "ReplayVideoIo.h"
#include "StandInScreenSource.h"
#include "capture/PipeWireCameraOutput.h"
#include "engine/StudioSession.h"
#include "platform/ProfileIni.h"
#include "ui/capture/CapScreenToolWidget.h"
#include "ui/capture/CaptureScreenDialog.h"
#include "ui/capture/CaptureScreenThread.h"
#include "ui/capture/RegionCapture.h"
#include "ui/capture/ScreenFit.h"
#include "ui/capture/ScreenGrabber.h"

#include <QSignalSpy>
#include <QtTest>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

using namespace enginetest;
using namespace desktoppattern;

namespace {

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr const char *kRestoreToken = "token-from-the-desktop";

std::string g_skipReason;
std::string g_failure;
std::string g_display;

std::string readText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// The process ids of the X servers serving our display (the one Xwayland weston started).
std::vector<pid_t> xwaylandProcesses() {
    std::vector<pid_t> found;
    DIR *proc = opendir("/proc");
    if (!proc)
        return found;
    while (dirent *entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::string line = readText("/proc/" + std::string(entry->d_name) + "/cmdline");
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find("Xwayland " + g_display + " ") != std::string::npos)
            found.push_back(pid);
    }
    closedir(proc);
    return found;
}

// The "screen" the portal shares: the desktop pattern, red-green-blue rows top-down.
std::vector<unsigned char> screenPicture() {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(kScreenWidth) * kScreenHeight * 3);
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) {
            const QColor colour = patternAt(x, y);
            unsigned char *p = &rgb[(static_cast<std::size_t>(y) * kScreenWidth + x) * 3];
            p[0] = static_cast<unsigned char>(colour.red());
            p[1] = static_cast<unsigned char>(colour.green());
            p[2] = static_cast<unsigned char>(colour.blue());
        }
    return rgb;
}

// Everything the desktop gives a program, set up before Qt starts: the daemons, the compositor
// with Xwayland, the shared node and the portal.
class WaylandDesktop {
public:
    static std::string missingProgram() {
        std::string missing = PipeWireSession::missingProgram();
        for (const char *program : {"weston", "Xwayland"})
            if (missing.empty() && !PipeWireSession::onPath(program))
                missing = program;
        if (missing.empty() &&
            std::system(
                (std::string(VH_PORTAL_PYTHON) + " -c 'import dbus, gi' 2>/dev/null").c_str()) != 0)
            missing = "python3-dbus or python3-gi";
        return missing;
    }

    // Empty when the desktop runs; otherwise what went wrong.
    std::string start() {
        if (!m_session.ready())
            return "the PipeWire daemon did not start:\n" + m_session.logs();
        const std::string dir = m_session.runtimeDir();
        m_weston = m_session.spawn({"weston", "--backend=headless-backend.so", "--xwayland",
                                    "--socket=vh-wayland", "--width=1280", "--height=720"},
                                   "weston.log");
        const std::regex listening("xserver listening on display (:[0-9]+)");
        // The match points into the text it was found in, so the text outlives the loop.
        std::string log;
        std::smatch match;
        for (int waited = 0; waited < 10000; waited += 20) {
            log = readText(dir + "/weston.log");
            if (std::regex_search(log, match, listening))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (match.empty())
            return "weston did not start Xwayland:\n" + readText(dir + "/weston.log");
        g_display = match[1];
        setenv("DISPLAY", g_display.c_str(), 1);
        setenv("WAYLAND_DISPLAY", "vh-wayland", 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);

        // Our own camera, then the screen at the id that equals the camera's serial.
        if (!StandInScreenSource::churn(m_session, 12))
            return "the node ids could not be set apart from the serials:\n" + m_session.logs();
        if (m_camera.start() != 0)
            return "our camera node did not start:\n" + m_session.logs();
        const std::vector<unsigned char> cameraPicture(640u * 480u * 3u, 200);
        m_camera.publish(cameraPicture.data(), 640, 480);
        StandInScreenSource::Options options;
        options.stridePad = 256;
        options.left = 16, options.top = 8, options.right = 48, options.bottom = 24;
        options.cursor = true;
        options.idFromSerialOf = PipeWireCameraOutput::kNodeName;
        const std::string failure =
            m_screen.start(screenPicture(), kScreenWidth, kScreenHeight, options);
        if (!failure.empty())
            return failure;
        if (m_screen.nodeId() != m_screen.wantedId())
            return "the screen's node id is not our camera's serial";

        // Monitors only are offered, and the monitor is reported as a window with a position.
        const std::string record = dir + "/portal-calls.jsonl";
        m_portal = m_session.spawn({VH_PORTAL_PYTHON, VH_FAKE_PORTAL, "--record", record, "--node",
                                    std::to_string(m_screen.nodeId()), "--types", "1",
                                    "--source-type", "2", "--position", "0,0", "--size", "1280,720",
                                    "--restore-token", kRestoreToken},
                                   "portal.log");
        if (!PipeWireSession::waitForPath(record + ".ready", 10000))
            return "the portal did not start:\n" + readText(dir + "/portal.log");
        return std::string();
    }

    ~WaylandDesktop() {
        PipeWireSession::end(&m_portal);
        m_camera.stop();
        PipeWireSession::end(&m_weston);
    }

private:
    PipeWireSession m_session;
    PipeWireCameraOutput m_camera;
    StandInScreenSource m_screen{m_session};
    pid_t m_weston = 0;
    pid_t m_portal = 0;
};

} // namespace

class WaylandRegionCaptureTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void screenButtonKeepsXwaylandAndShowsThePortalPicture();
    void cleanup();

private:
    QImage output() {
        return m_session->outputView().snapshot().convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<StudioSession> m_session;
    FakeStudioWindow m_window;
};

void WaylandRegionCaptureTest::initTestCase() {
    if (!g_skipReason.empty())
        QSKIP(g_skipReason.c_str());
    QVERIFY2(g_failure.empty(), g_failure.c_str());
    QVERIFY(ScreenGrabber::waylandSession());
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb")); // through Xwayland
}

void WaylandRegionCaptureTest::cleanup() {
    if (m_session) {
        QSignalSpy done(m_session.get(), &StudioSession::shutdownFinished);
        m_session->shutdown();
        QVERIFY(done.wait(10000) || done.count() == 1);
    }
    m_session.reset();
}

void WaylandRegionCaptureTest::screenButtonKeepsXwaylandAndShowsThePortalPicture() {
    DiagnosticLogReader log;
    const std::vector<pid_t> serverBefore = xwaylandProcesses();
    QCOMPARE(serverBefore.size(), std::size_t(1));

    m_session = makeSession(
        ReplayVideoIo::fromFile(std::string(VH_CAPTURE_REPLAY_DIR) + "/uvc-webcam.replay"));
    switchBeautyOff(*m_session);
    m_session->attachWindow(&m_window);
    m_session->initDrawing(640, 480);

    RegionCapture capture(*m_session);
    QSignalSpy unavailable(&capture, &RegionCapture::unavailable);
    QVERIFY(capture.open());
    CaptureScreenDialog *frame = capture.frame();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QTRY_VERIFY_WITH_TIMEOUT(m_session->sources().roles().main == SourceScreen, 5000);

    // The frame's inside, cut from the portal's picture, fills the feed; never through X.
    QTRY_COMPARE_WITH_TIMEOUT(frame->grabThread()->grabMethod(), QStringLiteral("portal"), 15000);
    QRect inside;
    const bool shown = QTest::qWaitFor(
        [&] {
            inside = ScreenFit::grabRect(frame->geometry());
            return showsArea(output(), inside, letterboxedArea(inside.size()), 4);
        },
        15000);
    std::filesystem::create_directories(SCREENSHOT_DIR);
    output().save(QStringLiteral(SCREENSHOT_DIR "/wayland-region-capture-feed.png"));
    QVERIFY2(shown, qPrintable(QStringLiteral("frame inside at %1,%2 %3x%4; the log:\n%5")
                                   .arg(inside.x())
                                   .arg(inside.y())
                                   .arg(inside.width())
                                   .arg(inside.height())
                                   .arg(QString::fromStdString(log.take()))));
    QVERIFY2(unavailable.isEmpty(),
             unavailable.isEmpty() ? "" : qPrintable(unavailable[0][0].toString()));
    QCOMPARE(frame->grabThread()->grabMethod(), QStringLiteral("portal"));
    QTest::qWait(500); // a few more grabs: the server must survive them all
    QCOMPARE(xwaylandProcesses(), serverBefore);

    // The desktop's token is kept for the next run.
    QCOMPARE(platform::getProfileString(configFilePath(), RegionCapture::kRestoreTokenSection,
                                        RegionCapture::kRestoreTokenKey),
             std::string(kRestoreToken));

    capture.close();
    QCOMPARE(xwaylandProcesses(), serverBefore);
}

int main(int argc, char *argv[]) {
    std::unique_ptr<WaylandDesktop> desktop;
    g_skipReason = WaylandDesktop::missingProgram();
    if (!g_skipReason.empty()) {
        g_skipReason += " is not installed; the Wayland desktop cannot be tried";
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else {
        desktop = std::make_unique<WaylandDesktop>();
        g_failure = desktop->start();
        if (!g_failure.empty())
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        WaylandRegionCaptureTest test;
        status = QTest::qExec(&test, argc, argv);
    }
    desktop.reset();
    return status;
}

#include "WaylandRegionCaptureTest.moc"
