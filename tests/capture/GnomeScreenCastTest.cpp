// The desktop source against a real back end: GNOME Shell 43 headless with a virtual monitor,
// xdg-desktop-portal and xdg-desktop-portal-gnome, on private session and system buses and a
// PipeWire daemon of the test's own. The portal grants from a restore entry the test writes
// into the permission store (the entry GNOME keeps after a user ticked "remember"), so no share
// dialog shows. The program's portal steps and stream reader must bring back GNOME's own
// screen: a monitor at 0,0 of 1280 x 720, its top bar dark above a blue desktop.
//
// Skips when GNOME Shell or the portals are not installed.
#include "capture/PipeWireScreenStream.h"
#include "capture/PortalScreenCast.h"

#include "PipeWireSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// The portal takes only UUIDs as tokens.
constexpr const char *kToken = "3f0c8c9e-5d0a-4b7e-9d44-6a1f2b7c9e01";
const std::string kLibexec = "/usr/libexec/";

std::string missingPart() {
    std::string missing = PipeWireSession::missingProgram();
    for (const char *program : {"gnome-shell", "gdbus"})
        if (missing.empty() && !PipeWireSession::onPath(program))
            missing = program;
    for (const char *service :
         {"xdg-desktop-portal", "xdg-desktop-portal-gnome", "xdg-permission-store"})
        if (missing.empty() && access((kLibexec + service).c_str(), X_OK) != 0)
            missing = service;
    return missing;
}

class GnomeScreenCast : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = missingPart();
        if (!missing.empty())
            GTEST_SKIP() << missing << " is not installed; GNOME's screen cast cannot be tried";
        session = std::make_unique<PipeWireSession>();
        ASSERT_TRUE(session->ready()) << session->logs();
        dir = session->runtimeDir();
        ASSERT_TRUE(startSystemBus());
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(session->busAddress()), QStringLiteral("gnome-test")));
        ASSERT_TRUE(bus->isConnected());

        // The shell, its portal and the permission store keep state in the home folder: one
        // of this session's own.
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            const char *value = std::getenv(name);
            savedHome.push_back({name, value ? value : ""});
        }
        setenv("HOME", (dir + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir + "/home/.config").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir + "/home/.local/share").c_str(), 1);
        setenv("XDG_CACHE_HOME", (dir + "/home/.cache").c_str(), 1);
        // The shell dies reaching logind when the machine has seats and no system bus answers.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
        setenv("XDG_SESSION_TYPE", "wayland", 1);
        pids.push_back(session->spawn({"gnome-shell", "--headless", "--virtual-monitor", "1280x720",
                                       "--wayland-display=vh-gnome"},
                                      "gnome-shell.log"));
        ASSERT_TRUE(PipeWireSession::waitForPath(dir + "/vh-gnome", 30000)) << log("gnome-shell");
        setenv("WAYLAND_DISPLAY", "vh-gnome", 1);
        ASSERT_TRUE(waitForName("org.gnome.Mutter.ScreenCast", 30s)) << log("gnome-shell");

        pids.push_back(session->spawn({kLibexec + "xdg-permission-store"}, "permissions.log"));
        ASSERT_TRUE(waitForName("org.freedesktop.impl.portal.PermissionStore", 15s));
        ASSERT_TRUE(writeRestoreEntry()) << log("gdbus");
        pids.push_back(session->spawn({kLibexec + "xdg-desktop-portal-gnome"}, "xdpg.log"));
        ASSERT_TRUE(waitForName("org.freedesktop.impl.portal.desktop.gnome", 60s)) << log("xdpg");
        // Started after its back end, which it asks what it offers.
        pids.push_back(session->spawn({kLibexec + "xdg-desktop-portal"}, "xdp.log"));
        ASSERT_TRUE(waitForName("org.freedesktop.portal.Desktop", 30s)) << log("xdp");
    }

    void TearDown() override {
        for (auto it = pids.rbegin(); it != pids.rend(); ++it)
            PipeWireSession::end(&*it);
        bus.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("gnome-test"));
        session.reset();
        PipeWireSession::end(&systemBus);
        for (const char *name : {"LIBGL_ALWAYS_SOFTWARE", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE",
                                 "WAYLAND_DISPLAY", "DBUS_SYSTEM_BUS_ADDRESS"})
            unsetenv(name);
        for (const auto &[name, value] : savedHome) {
            if (value.empty())
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
    }

    bool startSystemBus() {
        const std::string config = dir + "/system.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig>"
               "<type>system</type><listen>unix:path="
            << dir
            << "/system_bus</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow "
               "send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow "
               "own=\"*\"/></policy></busconfig>\n";
        systemBus = session->spawn(
            {"dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile"}, "system.log");
        if (!PipeWireSession::waitForPath(dir + "/system_bus"))
            return false;
        setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir + "/system_bus").c_str(), 1);
        return true;
    }

    bool waitForName(const char *name, std::chrono::seconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (bus->interface()->isServiceRegistered(QString::fromLatin1(name)))
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // What GNOME keeps for a granted, remembered share of the virtual monitor.
    bool writeRestoreEntry() {
        const std::string store = "org.freedesktop.impl.portal.PermissionStore";
        const std::string path = "/org/freedesktop/impl/portal/PermissionStore";
        const std::string call = "gdbus call --session --dest " + store + " --object-path " + path +
                                 " --method " + store;
        const std::string token = kToken;
        const std::string permission =
            call + ".SetPermission screencast true " + token + " '' \"['yes']\"";
        const std::string value = call + ".SetValue screencast true " + token +
                                  " '<(\"GNOME\", uint32 1, <(int64 0, int64 0, [(uint32 0, "
                                  "uint32 1, <\"MetaVendor:MetaVirtualMonitor:0x00\">)])>)>'";
        const std::string quiet = " >>" + dir + "/gdbus.log 2>&1";
        return std::system((permission + quiet).c_str()) == 0 &&
               std::system((value + quiet).c_str()) == 0;
    }

    std::string log(const std::string &name) const {
        std::ifstream in(dir + "/" + name + ".log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::unique_ptr<PipeWireSession> session;
    std::unique_ptr<QDBusConnection> bus;
    std::string dir;
    pid_t systemBus = 0;
    std::vector<pid_t> pids;
    std::vector<std::pair<std::string, std::string>> savedHome;
};

TEST_F(GnomeScreenCast, DesktopSourceReadsGnomesOwnScreenThroughItsPortal) {
    PortalScreenCast cast(*bus);
    QSignalSpy started(&cast, &PortalScreenCast::started);
    QSignalSpy failed(&cast, &PortalScreenCast::failed);
    cast.start(QString::fromLatin1(kToken));
    ASSERT_TRUE(started.wait(30000))
        << (failed.isEmpty() ? std::string("no answer") : failed[0][0].toString().toStdString())
        << log("xdp") << log("xdpg");
    const PortalScreenCast::Stream stream = cast.stream();
    EXPECT_EQ(stream.sourceType, PortalScreenCast::Monitor);
    EXPECT_TRUE(stream.hasPosition);
    EXPECT_EQ(stream.size, QSize(1280, 720));

    std::mutex lock;
    std::string lines;
    PipeWireScreenStream reader([&](const std::string &line) {
        std::lock_guard<std::mutex> hold(lock);
        lines += line + "\n";
    });
    ASSERT_EQ(reader.start(cast.takePipeWireFd(), stream.nodeId), 0) << lines;
    PipeWireScreenStream::Frame frame;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!reader.latest(frame) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_NE(frame.sequence, 0u) << lines << session->logs();
    ASSERT_EQ(frame.width, 1280);
    ASSERT_EQ(frame.height, 720);
    // The top bar is dark; the middle shows GNOME's default blue desktop (also in the
    // overview the shell opens with, where it is the workspace's picture).
    auto pixel = [&](int x, int y) {
        return &frame.bgrx[(static_cast<std::size_t>(y) * 1280 + x) * 4];
    };
    EXPECT_LT(pixel(640, 2)[0] + pixel(640, 2)[1] + pixel(640, 2)[2], 3 * 60) << lines;
    EXPECT_GT(int(pixel(640, 360)[0]), int(pixel(640, 360)[2]) + 80) << lines;
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_NE(lines.find("(serial "), std::string::npos) << lines;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
