// The studio window driving a replayed camera, as a user clicks through it.
#include "EngineTestSupport.h"

#include "ReplayFrames.h"
#include "engine/FrameFeed.h"
#include "engine/StudioSession.h"
#include "ui/PictureWidget.h"
#include "ui/PlainStudioWindow.h"

#include <QPushButton>
#include <QtTest>

#include <filesystem>

using namespace enginetest;

// Drives the studio window by real button clicks over a recorded camera and compares preview
// pixels at each stage. Engine, session and window are stacked in that order, and the picture goes
// through idle, live and idle again. The engine works on its own time, so most checks after a
// click poll until a deadline.
class StudioWindowTest : public QObject {
    Q_OBJECT
private slots:
    void cameraButtonShowsTheCameraAndBringsTheIdlePictureBack();
};

namespace {

// Each channel may differ by at most 29: a difference of 30 already fails.
bool nearColour(const QColor &colour, ReplayColour expected) {
    return std::abs(colour.blue() - expected.blue) < 30 &&
           std::abs(colour.green() - expected.green) < 30 &&
           std::abs(colour.red() - expected.red) < 30;
}

void saveScreenshot(QWidget &window, const char *name) {
    std::filesystem::create_directories(SCREENSHOT_DIR);
    window.grab().save(QString(SCREENSHOT_DIR) + "/" + name);
}

} // namespace

void StudioWindowTest::cameraButtonShowsTheCameraAndBringsTheIdlePictureBack() {
    // This has to come before the engine is made, so that nothing an earlier run left there is
    // around when it starts.
    std::filesystem::remove_all(homeFolder() + "/.config");
    auto engine = makeEngine(
        ReplayVideoIo::fromFile(std::string(VH_CAPTURE_REPLAY_DIR) + "/uvc-webcam.replay"));
    switchBeautyOff(*engine);
    // The session refers to the engine and the window to the session, so the declaration order
    // matters: they are destroyed window first, engine last.
    StudioSession session(*engine);
    PlainStudioWindow window(session);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage idle = window.previewWidget()->currentPicture();
    QCOMPARE(idle.size(), QSize(640, 480));
    saveScreenshot(window, "studio-idle.png");

    QTest::mouseClick(window.cameraButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(engine->roles().main == SourceCamera, 5000);
    // The preview is fetched again at each poll. In 640 x 480, (160, 120) is the centre of the
    // top-left quarter and (480, 360) that of the bottom-right one.
    QTRY_VERIFY_WITH_TIMEOUT(
        nearColour(window.previewWidget()->currentPicture().pixelColor(160, 120),
                   ReplayFrames::kTopLeft),
        5000);
    const QImage live = window.previewWidget()->currentPicture();
    QVERIFY(nearColour(live.pixelColor(480, 360), ReplayFrames::kBottomRight));
    QCOMPARE(window.cameraButton()->text(), QStringLiteral("关闭摄像头"));
    QTest::qWait(300);
    saveScreenshot(window, "studio-camera.png");

    QTest::mouseClick(window.cameraButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(engine->cameraLoopEnded(), 5000);
    QCOMPARE(window.cameraButton()->text(), QStringLiteral("开启摄像头"));
    // The idle picture must return pixel for pixel. It is polled because the camera loop may end
    // before the preview is redrawn.
    QTRY_COMPARE_WITH_TIMEOUT(window.previewWidget()->currentPicture(), idle, 3000);
}

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    StudioWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StudioWindowTest.moc"
