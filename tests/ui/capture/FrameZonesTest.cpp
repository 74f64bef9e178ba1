// Mouse zones of the region frame and what dragging each of them does, with the minimum size.
#include "ui/capture/FrameZones.h"

#include <QtTest>

// Checks the region frame's hit testing and resizing as plain calculations on one fixed rectangle,
// without a window. Qt Test runs each _data function first and then its test once per row, and the
// test fetches the columns by name. Registering the zone type is what lets it be stored in such a
// column.
Q_DECLARE_METATYPE(FrameZone)

class FrameZonesTest : public QObject {
    Q_OBJECT
private slots:
    void zones_data();
    void zones();
    void drags_data();
    void drags();
};

namespace {
// A 400 x 300 frame at (300, 300): right edge 699, bottom edge 599.
const QRect kFrame(300, 300, 400, 300);
} // namespace

void FrameZonesTest::zones_data() {
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<FrameZone>("zone");
    QTest::addColumn<int>("cursorShape");
    // The point is 2 pixels in from the left edge and 4 down from the top, so it lies in both
    // strips and the corner wins over either edge.
    QTest::newRow("top-left corner")
        << QPoint(302, 304) << FrameZone::TopLeft << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-right corner")
        << QPoint(699, 595) << FrameZone::BottomRight << int(Qt::SizeFDiagCursor);
    QTest::newRow("bottom-left corner")
        << QPoint(300, 599) << FrameZone::BottomLeft << int(Qt::SizeBDiagCursor);
    QTest::newRow("top-right corner")
        << QPoint(695, 300) << FrameZone::TopRight << int(Qt::SizeBDiagCursor);
    // 304 is 4 pixels in from the left edge at 300 and still counts as the edge; 305, in the row
    // for the inside, no longer does.
    QTest::newRow("left edge, strip bound included")
        << QPoint(304, 450) << FrameZone::Left << int(Qt::SizeHorCursor);
    QTest::newRow("right edge") << QPoint(697, 450) << FrameZone::Right << int(Qt::SizeHorCursor);
    QTest::newRow("top edge") << QPoint(500, 301) << FrameZone::Top << int(Qt::SizeVerCursor);
    QTest::newRow("bottom edge") << QPoint(500, 598) << FrameZone::Bottom << int(Qt::SizeVerCursor);
    QTest::newRow("just inside the strips")
        << QPoint(305, 305) << FrameZone::Inside << int(Qt::ArrowCursor);
    QTest::newRow("middle") << QPoint(500, 450) << FrameZone::Inside << int(Qt::ArrowCursor);
}

void FrameZonesTest::zones() {
    QFETCH(QPoint, cursor);
    QFETCH(FrameZone, zone);
    QFETCH(int, cursorShape);
    QCOMPARE(FrameZones::zoneAt(kFrame, cursor), zone);
    QCOMPARE(int(FrameZones::cursorFor(zone)), cursorShape);
}

void FrameZonesTest::drags_data() {
    QTest::addColumn<FrameZone>("zone");
    QTest::addColumn<QPoint>("cursor");
    QTest::addColumn<QRect>("result");
    // A top drag keeps the bottom row at 599: from 250 to 599 is 350 rows. The cursor's x of 0 has
    // no effect.
    QTest::newRow("top up") << FrameZone::Top << QPoint(0, 250) << QRect(300, 250, 400, 350);
    // At 590 only 10 rows would be left, so the top stops at 600 - 50 = 550 and the bottom edge
    // stays put.
    QTest::newRow("top stops at the minimum")
        << FrameZone::Top << QPoint(0, 590) << QRect(300, 550, 400, 50);
    // The cursor is past the right edge, yet the left edge stops at 700 - 50 = 650 instead of
    // turning the rectangle inside out.
    QTest::newRow("left never passes the right edge")
        << FrameZone::Left << QPoint(900, 0) << QRect(650, 300, 50, 300);
    QTest::newRow("top-left out") << FrameZone::TopLeft << QPoint(200, 100)
                                  << QRect(200, 100, 500, 500);
    QTest::newRow("top-right out")
        << FrameZone::TopRight << QPoint(800, 200) << QRect(300, 200, 500, 400);
    // The height is cursor minus top, 700 - 300 = 400, so the last row is 699, one above the
    // cursor. A top drag instead makes the cursor's row the first one.
    QTest::newRow("bottom down") << FrameZone::Bottom << QPoint(0, 700)
                                 << QRect(300, 300, 400, 400);
    QTest::newRow("bottom above the top stops at the minimum")
        << FrameZone::Bottom << QPoint(0, 100) << QRect(300, 300, 400, 50);
    QTest::newRow("bottom-left") << FrameZone::BottomLeft << QPoint(250, 650)
                                 << QRect(250, 300, 450, 350);
    QTest::newRow("bottom-right in")
        << FrameZone::BottomRight << QPoint(600, 500) << QRect(300, 300, 300, 200);
    // Both sides are limited separately, and the top-left corner, which is not being dragged,
    // stays at (300, 300).
    QTest::newRow("bottom-right collapsed keeps 50 x 50")
        << FrameZone::BottomRight << QPoint(0, 0) << QRect(300, 300, 50, 50);
    QTest::newRow("right") << FrameZone::Right << QPoint(1000, 0) << QRect(300, 300, 700, 300);
    QTest::newRow("inside moves nothing") << FrameZone::Inside << QPoint(10, 10) << kFrame;
}

void FrameZonesTest::drags() {
    QFETCH(FrameZone, zone);
    QFETCH(QPoint, cursor);
    QFETCH(QRect, result);
    QCOMPARE(FrameZones::resized(kFrame, zone, cursor), result);
}

// The object has no parent, so deleting it is up to the caller.
QObject *makeFrameZonesTest() {
    return new FrameZonesTest;
}

#include "FrameZonesTest.moc"
