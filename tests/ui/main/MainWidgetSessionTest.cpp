// The studio window driving the engine as a user does: the camera from the preview and the
// tool bar, a camera that fails, recording, the slideshow on the preview, window commands and
// quitting.
#include "StudioFixture.h"

#include "platform/FeedLayout.h"
#include "platform/SharedMemory.h"
#include "resources/ResourcePaths.h"
#include "ui/main/LeftBottomWidget.h"
#include "ui/main/LeftTopWidget.h"
#include "ui/main/RecordingBadge.h"
#include "ui/main/TitleWidget.h"
#include "ui/main/TrayMenu.h"
#include "ui/main/little_widget.h"
#include "ui/output/RecordWork.h"
#include "ui/widgets/PushButton.h"
#include "ui/widgets/message_widget.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace studiotest;
using enginetest::configFilePath;

namespace {

void closeBoxes() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(widget) || qobject_cast<message_widget *>(widget))
            widget->close();
}

// The studio's own message box open now (null when none is).
message_widget *openBox() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<message_widget *>(widget); box && box->isVisible())
            return box;
    return nullptr;
}

// Qt's plain box must never appear: every message uses the studio's own.
bool plainBoxOpen() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMessageBox *>(widget) && widget->isVisible())
            return true;
    return false;
}

} // namespace

class MainWidgetSessionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initApplication(); }
    void cleanup() { closeBoxes(); }

    // Start broadcast shows the camera; the camera button stops it and the idle picture is back.
    void cameraFromPreviewAndToolBar() {
        Studio studio;
        QVERIFY(studio.show());
        LeftTopWidget *preview = studio.window->preview();
        QTRY_VERIFY(!preview->currentPicture().isNull());
        const QImage idle = preview->currentPicture();
        auto *camera = studio.child<PushButton>("cameraButton");

        clickAt(preview, QPoint(220 + 94, 262 + 36));
        QTRY_VERIFY_WITH_TIMEOUT(studio.session->sources().cameraRunning(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(
            nearColour(preview->currentPicture().pixelColor(160, 120), ReplayFrames::kTopLeft),
            5000);
        QVERIFY(
            nearColour(preview->currentPicture().pixelColor(480, 360), ReplayFrames::kBottomRight));
        QCOMPARE(camera->state(), int(PushButton::Pressed));
        QVERIFY(studio.window->toolBar()->cameraOn());
        QTest::qWait(200);
        saveScreenshot(studio.window.get(), QStringLiteral("studio-camera.png"));

        QTest::mouseClick(camera, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(studio.session->sourceLoops().cameraLoopEnded(), 5000);
        QCOMPARE(camera->state(), int(PushButton::Normal));
        QVERIFY(!studio.window->toolBar()->cameraOn());
        QTRY_COMPARE_WITH_TIMEOUT(preview->currentPicture(), idle, 3000);
    }

    // No camera at all: the studio's message box says so (not "in use elsewhere"), and the
    // button stays off.
    void cameraThatCannotStart() {
        Studio studio("");
        QVERIFY(studio.show());
        auto *camera = studio.child<PushButton>("cameraButton");
        QTest::mouseClick(camera, Qt::LeftButton);
        QCOMPARE(camera->state(), int(PushButton::Normal));
        QVERIFY(!studio.window->toolBar()->cameraOn());
        QTRY_VERIFY(openBox());
        QCOMPARE(openBox()->text(), QStringLiteral("没有检测到摄像头，请连接摄像头后再试！"));
        QVERIFY(!plainBoxOpen());
        saveScreenshot(openBox(), QStringLiteral("studio-no-camera.png"));
    }

    // Another process put a FIFO where a feed object belongs: the feed refuses it, the studio
    // starts anyway, and the user is told once why other programs get no picture from the feed.
    void refusedFeedIsToldOnce() {
        const std::string fifo =
            "/dev/shm" + platform::NamedSharedMemory::systemName(feed::kSmallName);
        ::unlink(fifo.c_str());
        QCOMPARE(::mkfifo(fifo.c_str(), 0600), 0);
        {
            Studio studio;
            QVERIFY(studio.show());
            QTRY_VERIFY(openBox());
            QVERIFY(openBox()->text().contains(QStringLiteral("不是共享内存的文件")));
            QTest::qWait(300);
            int boxes = 0;
            for (QWidget *widget : QApplication::topLevelWidgets())
                boxes += qobject_cast<message_widget *>(widget) && widget->isVisible();
            QCOMPARE(boxes, 1);
            openBox()->close();
        }
        ::unlink(fifo.c_str());
    }

    // The engine turning the camera off by itself (it cannot start, or it is unplugged while
    // streaming) leaves the button off, so one click starts it again.
    void cameraEndedByTheEngine_data() {
        QTest::addColumn<bool>("busy");
        QTest::newRow("busy at start") << true;
        QTest::newRow("unplugged while streaming") << false;
    }
    void cameraEndedByTheEngine() {
        QFETCH(bool, busy);
        Studio studio(enginetest::replay(
            enginetest::cameraText(0, "Studio Cam", {"640x480 30 15"}, busy ? "busy\n" : "")));
        QVERIFY(studio.show());
        QSignalSpy stops(studio.session.get(), &StudioSession::cameraStopped);
        auto *camera = studio.child<PushButton>("cameraButton");
        QTest::mouseClick(camera, Qt::LeftButton);
        QVERIFY(studio.window->toolBar()->cameraOn());
        if (!busy) {
            QTRY_VERIFY_WITH_TIMEOUT(
                nearColour(studio.window->preview()->currentPicture().pixelColor(160, 120),
                           ReplayFrames::kTopLeft),
                5000);
            studio.io->unplug("/dev/video0");
        }
        QTRY_VERIFY_WITH_TIMEOUT(!stops.isEmpty(), 8000);
        QCOMPARE(int(stops.last().at(0).value<CameraStop>()),
                 int(busy ? CameraStop::Busy : CameraStop::Lost));
        QTRY_VERIFY(!studio.window->toolBar()->cameraOn());
        QCOMPARE(camera->state(), int(PushButton::Normal));
        if (busy) {
            QTRY_VERIFY(openBox());
            QCOMPARE(openBox()->text(), QStringLiteral("摄像头已在别处使用了！"));
            QVERIFY(!plainBoxOpen());
            closeBoxes();
        }
        // One click asks the engine again.
        QTRY_VERIFY_WITH_TIMEOUT(studio.session->sourceLoops().cameraLoopEnded(), 5000);
        QTest::mouseClick(camera, Qt::LeftButton);
        QVERIFY(studio.window->toolBar()->cameraOn());
        QCOMPARE(camera->state(), int(PushButton::Pressed));
    }

    // While recording, the preview carries the red dot and the running time.
    void recordingOverlay() {
        Studio studio;
        QVERIFY(studio.show());
        QTest::mouseClick(studio.child<PushButton>("cameraButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(studio.session->sources().cameraRunning(), 5000);
        auto *record = studio.child<PushButton>("recordButton");
        QTest::mouseClick(record, Qt::LeftButton);
        if (!studio.session->recorder().recording())
            QSKIP("the recorder cannot record here");
        QCOMPARE(record->state(), int(PushButton::Pressed));
        LeftTopWidget *preview = studio.window->preview();
        // The running time sits in the preview's top-left corner on its own dark backing, above
        // the pendant handles, at full size.
        RecordingBadge *badge = preview->recordingBadge();
        QTRY_VERIFY_WITH_TIMEOUT(badge->isVisible(), 5000);
        QCOMPARE(badge->pos(), RecordingBadge::kCornerOffset);
        QVERIFY(badge->width() >= 150 && badge->height() >= 24);
        QCOMPARE(preview->children().last(), badge);
        QTRY_COMPARE_WITH_TIMEOUT(badge->currentText(), QStringLiteral("录制时间： 00 : 00 : 01"),
                                  3000);
        const QImage shown = preview->grab().toImage();
        const QPoint backing =
            badge->geometry().topLeft() + QPoint(badge->width() - 6, badge->height() / 2);
        QVERIFY(qGray(shown.pixel(backing * shown.devicePixelRatio())) < 90);
        saveScreenshot(studio.window.get(), QStringLiteral("studio-recording.png"));
        // Stopping asks where the file goes; cancelling keeps it in the video folder.
        QTest::mouseClick(record, Qt::LeftButton);
        RecordWork *flow = studio.window->toolBar()->recordFlow();
        QTRY_VERIFY_WITH_TIMEOUT(flow->saveDialog() && flow->saveDialog()->isVisible(), 10000);
        QCOMPARE(record->state(), int(PushButton::Normal));
        QVERIFY(!studio.session->recorder().recording());
        QSignalSpy kept(flow, &RecordWork::recordingKept);
        flow->saveDialog()->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!kept.isEmpty(), 10000);
        QVERIFY(QFileInfo::exists(kept.first().at(1).toString()));
    }

    // The slideshow steps through pictures on the preview, skips missing files, and leaves
    // the stage picture when it stops.
    void slideshowOnThePreview() {
        Studio studio;
        QVERIFY(studio.show());
        LeftTopWidget *preview = studio.window->preview();
        QTemporaryDir dir;
        QImage red(320, 240, QImage::Format_RGB32);
        red.fill(Qt::red);
        const QString redPath = dir.filePath(QStringLiteral("red.png"));
        QVERIFY(red.save(redPath));
        QImage wide(400, 100, QImage::Format_RGB32);
        wide.fill(Qt::blue);
        const QString widePath = dir.filePath(QStringLiteral("wide.png"));
        QVERIFY(wide.save(widePath));

        preview->startPic({dir.filePath(QStringLiteral("missing.png")), redPath, widePath});
        QVERIFY(preview->slideshowRunning());
        QVERIFY(!preview->startButton()->isVisible());
        QVERIFY(!preview->arrowButton()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(preview->currentPicture().pixelColor(320, 240), QColor(Qt::red),
                                  4000);
        QTRY_COMPARE_WITH_TIMEOUT(preview->currentPicture().pixelColor(320, 240), QColor(Qt::blue),
                                  3000);
        // A 4:1 slide is letterboxed on white.
        QCOMPARE(preview->currentPicture().pixelColor(320, 20), QColor(Qt::white));
        preview->stopPic();

        // A file that is no picture takes no turn on air and is reported once per pass.
        const QString brokenPath = dir.filePath(QStringLiteral("broken.png"));
        QFile broken(brokenPath);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("no picture here");
        broken.close();
        QSignalSpy unreadable(preview, &LeftTopWidget::slideUnreadable);
        preview->startPic({redPath, brokenPath, widePath});
        QTRY_COMPARE_WITH_TIMEOUT(preview->currentPicture().pixelColor(320, 240), QColor(Qt::red),
                                  4000);
        // The broken file's turn goes to the next picture straight away: never white on air.
        QElapsedTimer waited;
        waited.start();
        while (preview->currentPicture().pixelColor(320, 240) != QColor(Qt::blue) &&
               waited.elapsed() < 4000) {
            QVERIFY(preview->currentPicture().pixelColor(320, 240) != QColor(Qt::white));
            QTest::qWait(10);
        }
        QCOMPARE(preview->currentPicture().pixelColor(320, 240), QColor(Qt::blue));
        QCOMPARE(unreadable.count(), 1);
        QCOMPARE(unreadable.at(0).at(0).toString(), brokenPath);

        preview->stopPic();
        QVERIFY(!preview->slideshowRunning());
        QVERIFY(preview->startButton()->isVisible());
        const QImage stage =
            QImage(QLatin1String(res::preview::kStage)).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(preview->currentPicture().convertToFormat(QImage::Format_RGB32), stage);
        // Stopping a stopped show changes nothing.
        preview->stopPic();
        QVERIFY(preview->startButton()->isVisible());
    }

    // A new capture size restarts the camera: its old loop ends while the new one starts, and
    // the start buttons stay away from the live picture the whole time.
    void sizeChangeKeepsTheStartButtonsAway() {
        Studio studio(enginetest::replay(
            enginetest::cameraText(0, "Studio Cam", {"640x480 30 15", "1280x720 30 15"})));
        QVERIFY(studio.show());
        int large = -1;
        int small = -1;
        const std::vector<QSize> sizes = studio.session->sources().cameraSizes();
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            if (sizes[i] == QSize(1280, 720))
                large = static_cast<int>(i);
            if (sizes[i] == QSize(640, 480))
                small = static_cast<int>(i);
        }
        QVERIFY(large >= 0 && small >= 0);
        studio.session->sources().chooseSize(large, QSize(1280, 720));
        QSignalSpy starts(studio.session.get(), &StudioSession::cameraStarted);
        QTest::mouseClick(studio.child<PushButton>("cameraButton"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(starts.count(), 1, 8000);
        LeftTopWidget *preview = studio.window->preview();
        QVERIFY(!preview->startButton()->isVisible());

        studio.session->sources().chooseSize(small, QSize(640, 480));
        QCOMPARE(studio.session->sources().restartCamera(), 0);
        QElapsedTimer watched;
        watched.start();
        while (starts.count() < 2 || watched.elapsed() < 1500) {
            QVERIFY(!preview->startButton()->isVisible());
            QVERIFY(!preview->arrowButton()->isVisible());
            QVERIFY(watched.elapsed() < 10000);
            QTest::qWait(10);
        }
        QVERIFY(studio.session->sources().cameraRunning());
    }

    // Pressing the title area and moving drags the window; a press on the small picture does not.
    void dragByTheTitle() {
        Studio studio;
        QVERIFY(studio.show());
        TitleWidget *title = studio.window->title();
        const QPoint start = studio.window->pos();
        QTest::mousePress(title, Qt::LeftButton, {}, QPoint(500, 12));
        dragMove(title, QPoint(560, 42));
        QTest::mouseRelease(title, Qt::LeftButton, {}, QPoint(560, 42));
        QCOMPARE(studio.window->pos(), start + QPoint(60, 30));

        little_widget *little = studio.window->subScreenWidget();
        const QPoint moved = studio.window->pos();
        QTest::mousePress(little, Qt::LeftButton, {}, QPoint(100, 75));
        dragMove(little, QPoint(150, 95));
        QTest::mouseRelease(little, Qt::LeftButton, {}, QPoint(150, 95));
        QCOMPARE(studio.window->pos(), moved);
    }

    // The title bar's close hides to the tray, and the tray brings the studio back.
    void closeToTray() {
        Studio studio;
        QVERIFY(studio.show());
        studio.window->setTrayAvailable(true);
        QTest::mouseClick(studio.child<QPushButton>("closeButton"), Qt::LeftButton);
        QVERIFY(!studio.window->isVisible());
        studio.window->trayiconActivated(QSystemTrayIcon::Context);
        QVERIFY(!studio.window->isVisible());
        studio.window->trayiconActivated(QSystemTrayIcon::DoubleClick);
        QVERIFY(studio.window->isVisible());
        QVERIFY(!studio.window->isMinimized());
        QCOMPARE(studio.window->size(), QSize(1070, 670));
    }

    // "退出", the window's close event, and the title bar's close where the desktop has no
    // tray, stop every source, save the settings and end; with nothing running the end comes
    // at once, and the window still closes.
    void quit_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("camera");
        QTest::newRow("tray menu") << "tray menu" << true;
        QTest::newRow("close event") << "close event" << true;
        QTest::newRow("close event, nothing running") << "close event" << false;
        // With no tray a hidden studio could not be reached again.
        QTest::newRow("title close, no tray") << "title close, no tray" << true;
    }
    void quit() {
        QFETCH(QString, how);
        QFETCH(bool, camera);
        Studio studio;
        QVERIFY(studio.show());
        if (camera) {
            QTest::mouseClick(studio.child<PushButton>("cameraButton"), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(studio.session->sources().cameraRunning(), 5000);
        }
        QFile::remove(QString::fromStdString(configFilePath()));
        QSignalSpy finished(studio.session.get(), &StudioSession::shutdownFinished);
        if (how == "tray menu") {
            studio.window->trayMenu()->actions().at(1)->trigger();
        } else if (how == "close event") {
            QVERIFY(!studio.window->close());
        } else {
            studio.window->setTrayAvailable(false);
            QTest::mouseClick(studio.child<QPushButton>("closeButton"), Qt::LeftButton);
        }
        // The window ends the program: a nested event loop would return at once from here on.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 8000);
        studio.finished = true;
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QVERIFY(studio.session->allWorkersEnded());
        QVERIFY(QFile::exists(QString::fromStdString(configFilePath())));
        QTRY_VERIFY_WITH_TIMEOUT(!studio.window->isVisible(), 2000);
        QVERIFY(!studio.window->toolBar()->cameraOn());
        // The application was told to quit: an event loop started now returns at once.
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, [&loop] { loop.exit(1); });
        QCOMPARE(loop.exec(), -1);
    }
};

QTEST_MAIN(MainWidgetSessionTest)
#include "MainWidgetSessionTest.moc"
