/*
 * Drives the two-page welcome guide with made-up mouse input and checks the page shown, the
 * strip's position, the window's position and how often openStudio is emitted. Gestures are sent
 * straight to the guide, and a release that needs a slide only starts it: the strip moves later,
 * from the event loop. Tests therefore check idle() right after the release and then wait for the
 * guide to settle or finish. The strip is 2000 pixels wide in a window of 1000, so it lies at x 0
 * for page 1 and at -1000 for page 2. Each test builds its own guide, after the art collection has
 * been registered once.
 */
#include "ui/guide/WelcomeWidget.h"
#include "resources/ArtPixmap.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

void save(QWidget *widget, const QString &name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    // QVERIFY returns from this helper only: a failed save is recorded as a failure, but the
    // calling test runs on.
    QVERIFY(widget->grab().save(QStringLiteral(SCREENSHOT_DIR "/") + name));
}

QLabel *strip(WelcomeWidget &guide) {
    return guide.findChild<QLabel *>(QStringLiteral("guideStrip"));
}

// A left-button gesture on the guide: press at a point, move by delta, release there. Global
// positions follow the cursor, as they do when the window itself moves under it.
struct Gesture {
    WelcomeWidget &guide;
    QPoint local;
    QPoint global;

    // Building a Gesture already presses the button. The global position is mapped once here and
    // afterwards only moved by the deltas. Mapping it again later would add the window's own
    // movement to the cursor's.
    Gesture(WelcomeWidget &g, const QPoint &at) : guide(g), local(at), global(g.mapToGlobal(at)) {
        send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
    }
    void moveBy(const QPoint &delta) {
        local += delta;
        global += delta;
        // As in real Qt events, a move names no button of its own but lists the left one as held.
        // The release names the left button and no longer lists it as held.
        send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton);
    }
    void release() { send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); }
    void send(QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
        // sendEvent() delivers before it returns, so the guide has handled the event when the
        // caller goes on, and the event may live on the stack. It goes to the guide itself even
        // where a child widget lies under the point.
        QApplication::sendEvent(&guide, &event);
    }
};

void click(WelcomeWidget &guide, const QPoint &at) {
    // The temporary presses when it is built and is released at once, with no move between, which
    // makes it a click.
    Gesture(guide, at).release();
}

void dragAndRelease(WelcomeWidget &guide, const QPoint &from, const QPoint &delta) {
    Gesture gesture(guide, from);
    gesture.moveBy(delta / 2);
    // Halving rounds to whole pixels, so the second move takes whatever is left: a delta of -169
    // still adds up to exactly -169, which the rows next to the swipe limit depend on.
    gesture.moveBy(delta - delta / 2);
    gesture.release();
}

} // namespace

class WelcomeWidgetTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the first test, so the collection is registered before any guide is built.
    void initTestCase() { ArtPixmap::registerCollection(); }

    void firstPage() {
        WelcomeWidget guide;
        guide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guide));
        QCOMPARE(guide.size(), QSize(1000, 620));
        QVERIFY(guide.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(guide.page(), 1);
        QCOMPARE(strip(guide)->geometry(), QRect(0, 0, 2000, 620));
        auto *next = guide.findChild<QPushButton *>(QStringLiteral("nextButton"));
        auto *iKnow = guide.findChild<QPushButton *>(QStringLiteral("iknowButton"));
        QCOMPARE(next->geometry(), QRect(380, 170, 90, 41));
        // Measured on the strip: x 1330 lies on the second page and comes to 330 in the window
        // once the strip stands at -1000.
        QCOMPARE(iKnow->geometry(), QRect(1330, 230, 106, 41));
        save(&guide, QStringLiteral("guide-page1.png"));
    }

    // "下一步" shows the second page at once; "我知道了" hands over to the studio once.
    void buttons() {
        WelcomeWidget guide;
        QSignalSpy studio(&guide, &WelcomeWidget::openStudio);
        guide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guide));
        QTest::mouseClick(guide.findChild<QPushButton *>(QStringLiteral("nextButton")),
                          Qt::LeftButton);
        // Checked without waiting: the button jumps to page 2, whereas a drag slides there.
        QCOMPARE(guide.page(), 2);
        QCOMPARE(strip(guide)->x(), -1000);
        QVERIFY(guide.idle());
        QCOMPARE(studio.count(), 0);
        save(&guide, QStringLiteral("guide-page2.png"));

        auto *iKnow = guide.findChild<QPushButton *>(QStringLiteral("iknowButton"));
        QCOMPARE(iKnow->mapTo(&guide, QPoint(0, 0)), QPoint(330, 230));
        QTest::mouseClick(iKnow, Qt::LeftButton);
        QCOMPARE(studio.count(), 1);
        QVERIFY(!guide.isVisible());
        // The guide is hidden but still exists. Neither a further click nor a direct start_use()
        // may emit openStudio again.
        click(guide, QPoint(500, 400));
        guide.start_use();
        QCOMPARE(studio.count(), 1);
    }

    // The owner may show the studio and let the guide go right from its slot.
    void ownerDeletesGuideInSlot() {
        // The guide has no parent and deletes itself through the slot. The QPointer turning null
        // is how the test sees that it is gone.
        QPointer<WelcomeWidget> guide = new WelcomeWidget;
        QWidget studio;
        connect(guide, &WelcomeWidget::openStudio, this, [&] {
            studio.show();
            // The slot runs inside the guide's own emit, while the click is still being handled,
            // so the guide must outlive the call. deleteLater() puts the deletion off until the
            // event loop runs, which QTRY_VERIFY below lets it do.
            guide->deleteLater();
        });
        guide->show();
        QVERIFY(QTest::qWaitForWindowExposed(guide));
        guide->next_step();
        click(*guide, QPoint(500, 400));
        QTRY_VERIFY(guide.isNull());
        QVERIFY(studio.isVisible());
    }

    // Drags and clicks on the guide's surface: where the strip goes, and where the guide ends.
    void gestures_data() {
        QTest::addColumn<int>("startPage");
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<bool>("slides");      // a slide runs right after the release
        QTest::addColumn<int>("endPage");      // page shown when everything has settled
        QTest::addColumn<int>("studioOpened"); // times openStudio was emitted
        QTest::addColumn<QPoint>("windowMoved");

        const QPoint body(500, 400);
        const QPoint band(600, 12);
        // In these rows each release counts as one step, taken once any slide has ended: from page
        // 1 it shows page 2, from page 2 it ends the guide and opens the studio.
        QTest::newRow("click on page 1 shows page 2")
            << 1 << body << QPoint(0, 0) << false << 2 << 0 << QPoint();
        QTest::newRow("click on page 2 ends the guide")
            << 2 << body << QPoint(0, 0) << false << 2 << 1 << QPoint();
        QTest::newRow("short left drag slides back, then page 2")
            << 1 << body << QPoint(-169, 0) << true << 2 << 0 << QPoint();
        // One pixel more than the row above, and the strip goes on to page 2 instead of back. The
        // release's step then finds page 2 and ends the guide, so the studio opens once here and
        // not at -169.
        QTest::newRow("left swipe on page 1 reaches page 2 and ends")
            << 1 << body << QPoint(-170, 20) << true << 2 << 1 << QPoint();
        QTest::newRow("right drag on page 1 slides back, then page 2")
            << 1 << body << QPoint(250, 0) << true << 2 << 0 << QPoint();
        QTest::newRow("short right drag on page 2 slides back and ends")
            << 2 << body << QPoint(169, 0) << true << 2 << 1 << QPoint();
        QTest::newRow("left drag on page 2 slides back and ends")
            << 2 << body << QPoint(-300, 0) << true << 2 << 1 << QPoint();
        // The slide leads to page 1 and the step that follows leads forward again, so the guide
        // ends up on page 2 with the studio unopened.
        QTest::newRow("right swipe on page 2 slides to page 1, then page 2 again")
            << 2 << body << QPoint(170, 0) << true << 2 << 0 << QPoint();
        QTest::newRow("top band moves the window, release shows page 2")
            << 1 << band << QPoint(-120, 45) << false << 2 << 0 << QPoint(-120, 45);
        QTest::newRow("top band on page 2 moves the window and ends")
            << 2 << band << QPoint(80, 60) << false << 2 << 1 << QPoint(80, 60);
        // Dragging 300 pixels left in the body would be a swipe. Here it moves the window by the
        // full distance, no slide runs, and only the release's step changes the page.
        QTest::newRow("y 30 still belongs to the band")
            << 1 << QPoint(500, 30) << QPoint(-300, 0) << false << 2 << 0 << QPoint(-300, 0);
    }

    void gestures() {
        QFETCH(int, startPage);
        QFETCH(QPoint, from);
        QFETCH(QPoint, delta);
        QFETCH(bool, slides);
        QFETCH(int, endPage);
        QFETCH(int, studioOpened);
        QFETCH(QPoint, windowMoved);

        WelcomeWidget guide;
        QSignalSpy studio(&guide, &WelcomeWidget::openStudio);
        guide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guide));
        if (startPage == 2)
            guide.next_step();
        const QPoint windowAt = guide.pos();

        dragAndRelease(guide, from, delta);
        // The release returns at once; the strip slides afterwards, from the event loop.
        QCOMPARE(!guide.idle(), slides);
        QTRY_VERIFY(guide.idle() || guide.finished());
        QCOMPARE(studio.count(), studioOpened);
        QCOMPARE(guide.isVisible(), studioOpened == 0);
        QCOMPARE(guide.page(), endPage);
        // Page 1 gives 0 and page 2 gives -1000. The position is checked only while the guide is
        // still open.
        if (studioOpened == 0)
            QCOMPARE(strip(guide)->x(), 1000 - endPage * 1000);
        QCOMPARE(guide.pos() - windowAt, windowMoved);
    }

    // The strip follows a drag, giving a little beyond the first page.
    void stripFollowsDrag() {
        WelcomeWidget guide;
        guide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guide));
        Gesture gesture(guide, QPoint(600, 300));
        gesture.moveBy(QPoint(-240, 5));
        QCOMPARE(strip(guide)->x(), -240);
        save(&guide, QStringLiteral("guide-dragging.png"));
        gesture.moveBy(QPoint(390, 0));
        // The moves add up to -240 + 390 = 150 to the right of the start, yet the strip stands at
        // 50: past the first page it gives way by less than the drag.
        QCOMPARE(strip(guide)->x(), 50);
        gesture.release();
    }

    // Clicks that land while the strip slides are steps too, but the studio opens only once.
    void clicksDuringSlide_data() {
        QTest::addColumn<int>("startPage");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<int>("extraClicks");
        QTest::addColumn<int>("endPage");
        QTest::addColumn<int>("studioOpened");

        // None of the drags to the right or left by 120 or 100 reaches 170, so those strips slide
        // back. On page 2 a single step ends the guide and the rest must do nothing; on page 1 the
        // release and the click together make the two steps needed.
        QTest::newRow("page 2 slide back, one click") << 2 << QPoint(120, 0) << 1 << 2 << 1;
        QTest::newRow("page 2 slide back, three clicks") << 2 << QPoint(-120, 0) << 3 << 2 << 1;
        QTest::newRow("swipe to page 2, a click") << 1 << QPoint(-400, 0) << 1 << 2 << 1;
        QTest::newRow("page 1 slide back, a click") << 1 << QPoint(-100, 0) << 1 << 2 << 1;
    }

    void clicksDuringSlide() {
        QFETCH(int, startPage);
        QFETCH(QPoint, delta);
        QFETCH(int, extraClicks);
        QFETCH(int, endPage);
        QFETCH(int, studioOpened);

        WelcomeWidget guide;
        QSignalSpy studio(&guide, &WelcomeWidget::openStudio);
        guide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guide));
        if (startPage == 2)
            guide.next_step();
        dragAndRelease(guide, QPoint(500, 300), delta);
        // Makes sure that the clicks below really meet a running slide. They are sent without
        // returning to the event loop, so the slide cannot end between them.
        QVERIFY(!guide.idle());
        for (int i = 0; i < extraClicks; ++i)
            click(guide, QPoint(700, 500));
        QTRY_VERIFY(guide.finished());
        // Gives a surplus step time to emit openStudio a second time, which the count would then
        // show.
        QTest::qWait(50);
        QCOMPARE(studio.count(), studioOpened);
        QCOMPARE(guide.page(), endPage);
    }

    // "下一步" pressed while the strip slides back stops the slide and shows page 2.
    void nextDuringSlide() {
        WelcomeWidget guide;
        QSignalSpy studio(&guide, &WelcomeWidget::openStudio);
        guide.show();
        QVERIFY(QTest::qWaitForWindowExposed(&guide));
        Gesture gesture(guide, QPoint(500, 300));
        // Too short for a swipe, so the strip heads back to page 1. The release's step alone would
        // then stop at page 2 with the studio unopened, as in the -169 row of gestures.
        gesture.moveBy(QPoint(-60, 0));
        gesture.release();
        QVERIFY(!guide.idle());
        guide.next_step();
        QTRY_VERIFY(guide.finished() || guide.idle());
        QTest::qWait(50);
        // Two steps were asked for: the release (page 2) and "下一步" (page 2 was shown, so the
        // release's step ends the guide).
        QCOMPARE(studio.count(), 1);
    }
};

QTEST_MAIN(WelcomeWidgetTest)
#include "WelcomeWidgetTest.moc"
