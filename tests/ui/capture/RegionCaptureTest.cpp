// The region frame over a known pattern on the virtual screen: what the feed shows alone and as
// the small picture beside the replayed camera, how the frame moves and resizes, the tool bar
// following it, and closing.
#include "EngineTestSupport.h"

#include "DesktopPattern.h"

#include "ReplayFrames.h"
#include "engine/FrameFeed.h"
#include "engine/StudioSession.h"
#include "ui/capture/CapScreenToolWidget.h"
#include "ui/capture/CaptureScreenDialog.h"
#include "ui/capture/CaptureScreenThread.h"
#include "ui/capture/RegionCapture.h"
#include "ui/capture/ScreenFit.h"
#include "ui/capture/ScreenGrabber.h"
#include "ui/widgets/PushButton.h"

#include <QPainter>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <filesystem>

#include <X11/Xlib.h>

using namespace enginetest;
using namespace desktoppattern;

namespace {

bool showsCamera(const QImage &picture, const QRect &area) {
    const auto near = [&](int u, int v, ReplayColour c) {
        return alike(picture.pixelColor(area.x() + u, area.y() + v), QColor(c.red, c.green, c.blue),
                     30);
    };
    const int w = area.width(), h = area.height();
    return near(w / 4, h / 4, ReplayFrames::kTopLeft) &&
           near(3 * w / 4, h / 4, ReplayFrames::kTopRight) &&
           near(w / 4, 3 * h / 4, ReplayFrames::kBottomLeft) &&
           near(5 * w / 8, 5 * h / 8, ReplayFrames::kBottomRight);
}

void sendMouse(QWidget *widget, QEvent::Type type, const QPoint &global, Qt::MouseButtons buttons) {
    const QPoint local = global - widget->geometry().topLeft();
    QMouseEvent event(type, local, global,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Drags from one screen point to another as a user would: a hover first (which picks the zone).
void drag(QWidget *widget, const QPoint &from, const QPoint &to) {
    sendMouse(widget, QEvent::MouseMove, from, Qt::NoButton);
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

// Puts a window back at one place whenever it is moved, as a window manager that centres its
// windows at every request does (a few times, so that a fault cannot loop for ever).
class HeldInPlace : public QObject {
public:
    HeldInPlace(QWidget *window, const QPoint &place) : m_window(window), m_place(place) {}
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Move && m_window->pos() != m_place && m_moves++ < 10)
            QTimer::singleShot(0, m_window, [this] { m_window->move(m_place); });
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget *m_window;
    QPoint m_place;
    int m_moves = 0;
};

// Holds the compositing manager's selection, which is how programs tell that one runs.
class CompositorClaim {
public:
    explicit CompositorClaim(bool claim) {
        if (!claim || (m_display = XOpenDisplay(nullptr)) == nullptr)
            return;
        m_owner = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(m_display));
        XSetSelectionOwner(m_display, XInternAtom(m_display, name.constData(), False), m_owner,
                           CurrentTime);
        XSync(m_display, False);
    }
    ~CompositorClaim() {
        if (m_display == nullptr)
            return;
        XDestroyWindow(m_display, m_owner);
        XCloseDisplay(m_display);
    }

private:
    Display *m_display = nullptr;
    Window m_owner = 0;
};

void saveScreen(const char *name) {
    std::filesystem::create_directories(SCREENSHOT_DIR);
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString(SCREENSHOT_DIR) + "/" + name);
}

} // namespace

class RegionCaptureTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void smallPictureBesideTheCameraThenSwapped();
    void desktopAloneFollowsTheFrame();
    void toolBarFollowsTheFrame_data();
    void toolBarFollowsTheFrame();
    void closesRightAfterOpening();
    void toolsStayReachableWhereTheWindowManagerPutsThem_data();
    void toolsStayReachableWhereTheWindowManagerPutsThem();

private:
    QImage output() {
        return m_session->outputView().snapshot().convertToFormat(QImage::Format_RGB32);
    }
    void waitForArea(const QRect &frame);

    std::unique_ptr<StudioSession> m_session;
    std::unique_ptr<PatternWindow> m_pattern;
    FakeStudioWindow m_window;
};

void RegionCaptureTest::init() {
    std::filesystem::remove_all(homeFolder() + "/.config");
    m_session = makeSession(
        ReplayVideoIo::fromFile(std::string(VH_CAPTURE_REPLAY_DIR) + "/uvc-webcam.replay"));
    switchBeautyOff(*m_session);
    m_session->attachWindow(&m_window);
    m_session->initDrawing(640, 480);
    connect(m_session.get(), &StudioSession::warning,
            [](const QString &text, const QString &title) {
                qWarning() << "engine warning" << title << text;
            });
    connect(m_session.get(), &StudioSession::cameraStopped,
            [](CameraStop) { qWarning() << "camera stopped"; });
    m_pattern = std::make_unique<PatternWindow>();
    m_pattern->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pattern.get()));
}

void RegionCaptureTest::cleanup() {
    if (m_session) {
        QSignalSpy done(m_session.get(), &StudioSession::shutdownFinished);
        m_session->shutdown();
        QVERIFY(done.wait(10000) || done.count() == 1);
    }
    m_session.reset();
    m_pattern.reset();
}

void RegionCaptureTest::waitForArea(const QRect &frame) {
    const QRect grab = ScreenFit::grabRect(frame);
    QTRY_VERIFY_WITH_TIMEOUT(showsArea(output(), grab, letterboxedArea(grab.size()), 4), 5000);
}

void RegionCaptureTest::desktopAloneFollowsTheFrame() {
    RegionCapture capture(*m_session);
    QVERIFY(capture.open());
    CaptureScreenDialog *frame = capture.frame();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QCOMPARE(frame->geometry(), RegionCapture::kStartFrame);
    QCOMPARE(capture.toolBar()->geometry().topLeft(), QPoint(300, 602));
    QTRY_VERIFY_WITH_TIMEOUT(m_session->sources().roles().main == SourceScreen, 5000);
    waitForArea(frame->geometry());
    QCOMPARE(m_session->sources().roles().screen, ScreenRole::Main);
    // The picture the frame gets back is the one in the feed.
    QTRY_VERIFY(!frame->lastFrame().isNull());
    QVERIFY(showsArea(frame->lastFrame(), QRect(307, 307, 385, 285), QRect(0, 3, 640, 473), 4));
    saveScreen("region-frame-start.png");
    output().save(QString(SCREENSHOT_DIR) + "/region-feed-start.png");

    // Bottom-right corner dragged out, then the whole frame dragged by its inside.
    drag(frame, QPoint(699, 599), QPoint(1000, 650));
    QCOMPARE(frame->geometry(), QRect(300, 300, 700, 350));
    QCOMPARE(capture.toolBar()->geometry(), QRect(300, 652, 700, 32));
    waitForArea(frame->geometry());
    drag(frame, QPoint(500, 305), QPoint(700, 105));
    QCOMPARE(frame->geometry(), QRect(500, 100, 700, 350));
    waitForArea(frame->geometry());
    saveScreen("region-frame-moved.png");
    // A frame dragged half off the screen publishes black where there is no screen.
    frame->move(1400, 100);
    QTRY_VERIFY_WITH_TIMEOUT(output().pixelColor(600, 240) == QColor(Qt::black), 5000);
    // Escape on the frame does not hide it while the desktop is streamed.
    QTest::keyClick(frame, Qt::Key_Escape);
    QVERIFY(frame->isVisible());
    QVERIFY(m_session->sources().screenRunning());

    QSignalSpy closed(&capture, &RegionCapture::closed);
    QTest::mouseClick(capture.toolBar()->quitButton(), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
    QVERIFY(!frame->isVisible());
    QVERIFY(!frame->grabThread()->isRunning());
    QVERIFY(!m_session->sources().screenRunning());
}

void RegionCaptureTest::smallPictureBesideTheCameraThenSwapped() {
    QCOMPARE(m_session->sources().startCamera(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(showsCamera(output(), QRect(0, 0, 640, 480)), 10000);
    RegionCapture capture(*m_session);
    QSignalSpy sizes(&capture, &RegionCapture::smallPictureFrameChanged);
    QSignalSpy restore(&capture, &RegionCapture::restoreSubPicture);
    QVERIFY(capture.open());
    QVERIFY(QTest::qWaitForWindowExposed(capture.frame()));
    QCOMPARE(m_session->sources().roles().screen, ScreenRole::Small);
    QCOMPARE(capture.toolBar()->subButton()->state(), int(PushButton::Pressed));
    const QRect grab = ScreenFit::grabRect(capture.frame()->geometry());
    // The camera fills the output; the desktop, stretched, fills the 200 x 150 box at the
    // bottom right.
    const QRect box(440, 330, 200, 150);
    QTRY_VERIFY_WITH_TIMEOUT(showsArea(output(), grab, box, 10), 10000);
    QVERIFY(showsCamera(output(), QRect(0, 0, 640, 480)));
    output().save(QString(SCREENSHOT_DIR) + "/region-feed-small.png");

    // Pressing "sub" again adds nothing: one size report per frame change.
    QTest::mouseClick(capture.toolBar()->subButton(), Qt::LeftButton);
    QTest::mouseClick(capture.toolBar()->subButton(), Qt::LeftButton);
    sizes.clear();
    drag(capture.frame(), QPoint(699, 599), QPoint(800, 650));
    QCOMPARE(sizes.count(), 2);
    QCOMPARE(sizes.last().at(2).toInt(), 500);
    QCOMPARE(sizes.last().at(3).toInt(), 350);

    QTest::mouseClick(capture.toolBar()->mainButton(), Qt::LeftButton);
    QCOMPARE(restore.count(), 1);
    QCOMPARE(capture.toolBar()->subButton()->state(), int(PushButton::Normal));
    QTRY_COMPARE(m_session->sources().roles().main, SourceScreen);
    QCOMPARE(m_session->sources().roles().sub, SourceCamera);
    const QRect large = ScreenFit::grabRect(capture.frame()->geometry());
    QTRY_VERIFY_WITH_TIMEOUT(showsArea(output(), large, letterboxedArea(large.size()), 4, box),
                             10000);
    // The box takes the camera with the small source's next picture, which may come a little
    // after the desktop's.
    QTRY_VERIFY_WITH_TIMEOUT(showsCamera(output(), box), 10000);
    sizes.clear();
    drag(capture.frame(), QPoint(799, 649), QPoint(751, 601));
    QCOMPARE(sizes.count(), 0);
    output().save(QString(SCREENSHOT_DIR) + "/region-feed-swapped.png");

    // Closing while the camera is the small picture makes it the main one again.
    capture.close();
    QTRY_COMPARE(m_session->sources().roles().main, SourceCamera);
    QTRY_VERIFY_WITH_TIMEOUT(showsCamera(output(), QRect(0, 0, 640, 480)), 5000);
}

void RegionCaptureTest::toolBarFollowsTheFrame_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("toolBar");
    QTest::newRow("width taken") << QRect(100, 50, 600, 200) << QRect(100, 252, 600, 32);
    QTest::newRow("narrower than 400 keeps") << QRect(10, 20, 300, 100) << QRect(10, 122, 400, 32);
    QTest::newRow("wider than 1000 keeps") << QRect(0, 0, 1200, 300) << QRect(0, 302, 400, 32);
    QTest::newRow("1000 taken") << QRect(0, 0, 1000, 300) << QRect(0, 302, 1000, 32);
}

void RegionCaptureTest::toolBarFollowsTheFrame() {
    QFETCH(QRect, frame);
    QFETCH(QRect, toolBar);
    CapScreenToolWidget tools(*m_session, 300, 600, 400);
    tools.moveWithCapscreenwidget(frame.x(), frame.y(), frame.width(), frame.height());
    QCOMPARE(tools.geometry(), toolBar);
}

void RegionCaptureTest::closesRightAfterOpening() {
    RegionCapture capture(*m_session);
    QVERIFY(capture.open());
    capture.close();
    QVERIFY(!capture.isOpen());
    QVERIFY(!capture.frame()->grabThread()->isRunning());
    QVERIFY(!capture.frame()->isVisible());
    QVERIFY(!m_session->sources().screenRunning());
}

// Window managers that place windows themselves put the frame and its tool bar where they like
// (sway centres both, on top of each other) and may keep doing so whatever we ask. The bar must
// still end up beside the frame where the window manager lets it, and its buttons must get the
// clicks wherever it stays; the grab follows the frame where it really is.
void RegionCaptureTest::toolsStayReachableWhereTheWindowManagerPutsThem_data() {
    QTest::addColumn<QPoint>("frameAt");
    QTest::addColumn<bool>("barStaysPut");
    QTest::addColumn<bool>("compositor");
    QTest::addColumn<QRect>("bar");
    // Both centred on the 1600 x 1000 screen; the bar is then moved below the frame.
    QTest::newRow("centred, bar follows")
        << QPoint(600, 350) << false << false << QRect(600, 652, 400, 32);
    // No room below the frame: the bar goes above it.
    QTest::newRow("at the bottom, bar above")
        << QPoint(600, 690) << false << false << QRect(600, 656, 400, 32);
    // A window manager that puts the bar back across the frame's border at every request.
    QTest::newRow("bar held there")
        << QPoint(600, 350) << true << false << QRect(600, 634, 400, 32);
    // With a compositor the frame's window is whole, its inside too (it is dragged by it).
    QTest::newRow("bar held inside, compositor")
        << QPoint(600, 350) << true << true << QRect(600, 480, 400, 32);
}

void RegionCaptureTest::toolsStayReachableWhereTheWindowManagerPutsThem() {
    QFETCH(QPoint, frameAt);
    QFETCH(bool, barStaysPut);
    QFETCH(bool, compositor);
    QFETCH(QRect, bar);
    CompositorClaim claim(compositor);
    QCOMPARE(ScreenGrabber::compositorRunning(), compositor);
    RegionCapture capture(*m_session);
    QVERIFY(capture.open());
    CaptureScreenDialog *frame = capture.frame();
    CapScreenToolWidget *tools = capture.toolBar();
    QVERIFY(QTest::qWaitForWindowExposed(frame));
    QVERIFY(QTest::qWaitForWindowExposed(tools));
    HeldInPlace keeper(tools, bar.topLeft());
    if (barStaysPut)
        tools->installEventFilter(&keeper);
    // As the window manager does when it maps them: both moved, neither where it was asked.
    frame->move(frameAt);
    tools->move(bar.topLeft() + QPoint(40, 40));
    QTRY_COMPARE(tools->geometry(), bar);
    QTest::qWait(200);
    QCOMPARE(tools->geometry(), bar);
    QCOMPARE(frame->geometry(), QRect(frameAt, RegionCapture::kStartFrame.size()));
    // The X server says which window is under each point of each button: the bar's, never the
    // frame's (whose border runs under a bar held across it).
    for (PushButton *button : {tools->subButton(), tools->mainButton(), tools->quitButton()}) {
        for (int y = 0; y < button->height(); y += 2) {
            for (int x = 0; x < button->width(); x += 3) {
                const QPoint point = button->mapToGlobal(QPoint(x, y));
                QTRY_COMPARE(QApplication::widgetAt(point), static_cast<QWidget *>(button));
            }
        }
    }
    saveScreen(
        QStringLiteral("region-tools-%1.png")
            .arg(QString(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')))
            .toUtf8()
            .constData());
    // A claimed compositor composites nothing: the frame's window covers the screen in black.
    if (!compositor)
        waitForArea(frame->geometry());
    QSignalSpy closed(&capture, &RegionCapture::closed);
    QTest::mouseClick(tools->quitButton(), Qt::LeftButton);
    QCOMPARE(closed.count(), 1);
}

QObject *makeRegionCaptureTest() {
    return new RegionCaptureTest;
}

#include "RegionCaptureTest.moc"
