// From the frame to the 640 x 480 desktop picture: the grab rectangle and the two fits.
#include "ui/capture/ScreenFit.h"

#include <QtTest>

// Pins down the arithmetic from frame to grab rectangle to 640 x 480 picture, using only
// rectangles and images made in memory. The expected numbers depend on rounding down, so a change
// of rounding shows up as a one pixel difference.
class ScreenFitTest : public QObject {
    Q_OBJECT
private slots:
    void grabRect_data();
    void grabRect();
    void letterbox_data();
    void letterbox();
    void emptyGrabIsBlack();
};

void ScreenFitTest::grabRect_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("grab");
    // The grab starts 7 pixels in and is 15 smaller each way: 400 - 15 = 385 and 300 - 15 = 285.
    QTest::newRow("start frame") << QRect(300, 300, 400, 300) << QRect(307, 307, 385, 285);
    QTest::newRow("tall") << QRect(0, 0, 300, 600) << QRect(7, 7, 285, 585);
    // 16 - 15 leaves a single pixel, the smallest grab there is; at 15 the result is the empty
    // rectangle.
    QTest::newRow("narrowest with an inside") << QRect(10, 10, 16, 16) << QRect(17, 17, 1, 1);
    // Without an inside nothing is grabbed (never a grab running to the screen edge).
    QTest::newRow("no inside") << QRect(10, 10, 15, 200) << QRect();
    QTest::newRow("inverted") << QRect(10, 10, -40, 200) << QRect();
}

void ScreenFitTest::grabRect() {
    QFETCH(QRect, frame);
    QFETCH(QRect, grab);
    QCOMPARE(ScreenFit::grabRect(frame), grab);
}

void ScreenFitTest::letterbox_data() {
    QTest::addColumn<QSize>("grab");
    QTest::addColumn<QRect>("drawn");
    // The width fills 640, the height is 285 * 640 / 385 = 473.8, cut to 473, and the top is (480
    // - 473) / 2 = 3.
    QTest::newRow("385 x 285 is wider than 4:3") << QSize(385, 285) << QRect(0, 3, 640, 473);
    // Here the height fills 480: 285 * 480 / 585 = 233.8 gives 233 columns, starting at (640 -
    // 233) / 2 = 203.
    QTest::newRow("285 x 585 is narrower") << QSize(285, 585) << QRect(203, 0, 233, 480);
    QTest::newRow("exactly 4:3 fills") << QSize(320, 240) << QRect(0, 0, 640, 480);
    QTest::newRow("1280 x 720") << QSize(1280, 720) << QRect(0, 60, 640, 360);
}

void ScreenFitTest::letterbox() {
    QFETCH(QSize, grab);
    QFETCH(QRect, drawn);
    QImage picture(grab, QImage::Format_RGB32);
    // With one colour throughout, scaling has nothing to blend inside the picture, so exact
    // comparison works.
    picture.fill(QColor(250, 250, 250));
    const QImage fitted = ScreenFit::letterboxed(picture);
    QCOMPARE(fitted.size(), QSize(640, 480));
    QCOMPARE(fitted.format(), QImage::Format_RGB32);
    const QRect whole(0, 0, 640, 480);
    for (const QPoint &p : {drawn.topLeft(), drawn.bottomRight(), drawn.center()})
        QCOMPARE(fitted.pixelColor(p), QColor(250, 250, 250));
    // Just outside the drawn area, where there is room for a bar, it is black.
    for (const QPoint &p : {drawn.topLeft() - QPoint(1, 1), drawn.bottomRight() + QPoint(1, 1)})
        if (whole.contains(p))
            QCOMPARE(fitted.pixelColor(p), QColor(Qt::black));
    // Stretching ignores the aspect ratio, so opposite corners carry the picture's colour for
    // every grab shape.
    const QImage stretched = ScreenFit::stretched(picture);
    QCOMPARE(stretched.size(), QSize(640, 480));
    QCOMPARE(stretched.pixelColor(0, 0), QColor(250, 250, 250));
    QCOMPARE(stretched.pixelColor(639, 479), QColor(250, 250, 250));
}

// A null image has no size to divide by, yet both fits must still return a full-size black
// picture.
void ScreenFitTest::emptyGrabIsBlack() {
    for (const QImage &fitted :
         {ScreenFit::letterboxed(QImage()), ScreenFit::stretched(QImage())}) {
        QCOMPARE(fitted.size(), QSize(640, 480));
        QCOMPARE(fitted.pixelColor(320, 240), QColor(Qt::black));
    }
}

QObject *makeScreenFitTest() {
    return new ScreenFitTest;
}

#include "ScreenFitTest.moc"
