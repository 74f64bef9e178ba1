// The desktop source on Wayland end to end: a stand-in ScreenCast portal on a private session
// bus hands out a PipeWire node that shows a known picture (our own camera node here), and the
// portal steps and the stream reader bring that picture back byte for byte. Also what the
// program asks the portal for (persistence, the previous run's token) and how a cancelled
// dialog or a missing portal end.
#include "capture/BgrxConverter.h"
#include "capture/PipeWireCameraOutput.h"
#include "capture/PipeWireScreenStream.h"
#include "capture/PortalScreenCast.h"

#include "PipeWireSession.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

const char *const kPortal = VH_FAKE_PORTAL;
// Debian's interpreter, which has the D-Bus and GLib modules the stand-in portal uses.
const char *const kPython = VH_PORTAL_PYTHON;

std::vector<unsigned char> pattern(int width, int height) {
    std::vector<unsigned char> bgr(static_cast<std::size_t>(width) * height * 3);
    for (std::size_t i = 0; i < bgr.size(); ++i)
        bgr[i] = static_cast<unsigned char>(i * 13 / 7);
    return bgr;
}

class ScreenCast : public ::testing::Test {
protected:
    void SetUp() override {
        std::string missing = PipeWireSession::missingProgram();
        if (missing.empty() &&
            std::system((std::string(kPython) + " -c 'import dbus, gi' 2>/dev/null").c_str()) != 0)
            missing = "python3-dbus or python3-gi";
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
        producer.reset();
        session.reset();
    }

    void startProducer() {
        producer = std::make_unique<PipeWireCameraOutput>();
        producer->setPreferredSize(640, 480);
        ASSERT_EQ(producer->start(), 0) << session->logs();
        ASSERT_EQ(producer->publish(picture.data(), 640, 480), 0);
    }

    void startPortal(std::vector<std::string> extra) {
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
    std::unique_ptr<PipeWireCameraOutput> producer;
    std::vector<unsigned char> picture = pattern(640, 480);
    std::string record;
    pid_t portal = 0;
};

TEST_F(ScreenCast, PortalStepsHandOutTheNodeAndTheStreamReadsItsPicture) {
    startProducer();
    startPortal({"--node", std::to_string(producer->nodeId()), "--position", "0,0", "--size",
                 "640,480", "--restore-token", "token-of-this-run"});

    PortalScreenCast cast(*bus);
    QSignalSpy started(&cast, &PortalScreenCast::started);
    QSignalSpy failed(&cast, &PortalScreenCast::failed);
    cast.start(QStringLiteral("token-of-last-run"));
    ASSERT_TRUE(started.wait(10000))
        << (failed.isEmpty() ? std::string("no answer") : failed[0][0].toString().toStdString());
    EXPECT_EQ(started[0][0].toString(), QStringLiteral("token-of-this-run"));
    const PortalScreenCast::Stream stream = cast.stream();
    EXPECT_EQ(stream.nodeId, producer->nodeId());
    EXPECT_EQ(stream.sourceType, PortalScreenCast::Monitor);
    EXPECT_TRUE(stream.hasPosition);
    EXPECT_EQ(stream.size, QSize(640, 480));

    // Monitors and windows, remembered until revoked, restored from the last run's token.
    const QJsonObject selected = optionsOf("SelectSources");
    EXPECT_EQ(selected.value("types").toInt(), 3);
    EXPECT_EQ(selected.value("persist_mode").toInt(), 2);
    EXPECT_EQ(selected.value("restore_token").toString(), "token-of-last-run");

    PipeWireScreenStream reader;
    ASSERT_EQ(reader.start(cast.takePipeWireFd(), stream.nodeId), 0);
    EXPECT_EQ(cast.takePipeWireFd(), -1); // handed over once
    PipeWireScreenStream::Frame frame;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!reader.latest(frame) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    ASSERT_NE(frame.sequence, 0u) << session->logs();
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 480);
    std::vector<unsigned char> expected(640u * 480u * 4u);
    BgrxConverter().convert(picture.data(), 640, 480, expected.data(), 640, 480, 640 * 4);
    EXPECT_TRUE(frame.bgrx == expected);

    // Closing ends the portal session.
    cast.close();
    QCoreApplication::processEvents();
    const auto closeDeadline = std::chrono::steady_clock::now() + 5s;
    while (optionsOf("Session.Close").isEmpty() &&
           readAll(record).find("Session.Close") == std::string::npos &&
           std::chrono::steady_clock::now() < closeDeadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_NE(readAll(record).find("Session.Close"), std::string::npos);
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

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
