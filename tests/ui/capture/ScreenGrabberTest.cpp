// The grabber's two ways to the desktop: the X grab at the screen's device pixels (also on a
// scaled screen, where Qt's coordinates are not the X server's), and the cut out of the portal's
// picture on Wayland, for monitors at their place, scaled monitors and windows.
#include "DesktopPattern.h"

#include "ui/capture/ScreenGrabber.h"

#include <QtTest>

using namespace desktoppattern;

class ScreenGrabberTest : public QObject {
    Q_OBJECT
private slots:
    void x11GrabReadsTheFrameInsideAtDevicePixels();
    void cutsThePortalPicture_data();
    void cutsThePortalPicture();
};

void ScreenGrabberTest::x11GrabReadsTheFrameInsideAtDevicePixels() {
    if (ScreenGrabber::waylandSession())
        QSKIP("a Wayland session never grabs through X");
    PatternWindow pattern;
    pattern.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pattern));
    QTest::qWait(200);
    const qreal ratio = pattern.devicePixelRatioF();
    const QRect area(100, 60, 200, 150); // Qt's coordinates
    ScreenGrabber grabber;
    const QImage picture = grabber.grab(area);
    QCOMPARE(grabber.method(), QStringLiteral("xshm"));
    QCOMPARE(picture.size(), (QSizeF(area.size()) * ratio).toSize());
    // Each of Qt's pixels covers ratio x ratio device pixels; its middle one is checked.
    int checked = 0;
    for (int v = 5; v < area.height(); v += 17) {
        for (int u = 5; u < area.width(); u += 23) {
            if ((area.x() + u) % 256 < 3 || (area.x() + u) % 256 > 252)
                continue; // next to the pattern's wrap a rounding pixel would be far off
            const QPoint at(qFloor((u + 0.5) * ratio), qFloor((v + 0.5) * ratio));
            const QColor want = patternAt(area.x() + u, area.y() + v);
            QVERIFY2(alike(picture.pixelColor(at), want, 2),
                     qPrintable(QStringLiteral("at %1,%2").arg(u).arg(v)));
            ++checked;
        }
    }
    QVERIFY(checked > 50);
}

void ScreenGrabberTest::cutsThePortalPicture_data() {
    QTest::addColumn<uint>("sourceType");
    QTest::addColumn<QPoint>("position"); // (-1, -1): the portal gave none
    QTest::addColumn<QSize>("layoutSize");
    QTest::addColumn<QRect>("frameInside");
    QTest::addColumn<QRect>("expectedArea"); // in picture pixels
    const uint monitor = PortalScreenCast::Monitor, window = PortalScreenCast::Window;
    QTest::newRow("only monitor") << monitor << QPoint(0, 0) << QSize(1280, 800)
                                  << QRect(100, 50, 300, 200) << QRect(100, 50, 300, 200);
    QTest::newRow("no place given") << monitor << QPoint(-1, -1) << QSize()
                                    << QRect(100, 50, 300, 200) << QRect(100, 50, 300, 200);
    QTest::newRow("second monitor") << monitor << QPoint(1920, 0) << QSize(1280, 800)
                                    << QRect(2020, 50, 300, 200) << QRect(100, 50, 300, 200);
    // A 200 % monitor: 640 x 400 in the layout, 1280 x 800 in the picture.
    QTest::newRow("scaled monitor") << monitor << QPoint(0, 0) << QSize(640, 400)
                                    << QRect(50, 25, 150, 100) << QRect(100, 50, 300, 200);
    QTest::newRow("window whole") << window << QPoint(-1, -1) << QSize(1280, 800)
                                  << QRect(100, 50, 300, 200) << QRect(0, 0, 1280, 800);
    QTest::newRow("partly off the monitor")
        << monitor << QPoint(0, 0) << QSize(1280, 800) << QRect(1180, 700, 300, 200)
        << QRect(1180, 700, 300, 200);
}

void ScreenGrabberTest::cutsThePortalPicture() {
    QFETCH(uint, sourceType);
    QFETCH(QPoint, position);
    QFETCH(QSize, layoutSize);
    QFETCH(QRect, frameInside);
    QFETCH(QRect, expectedArea);
    QImage picture(1280, 800, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixelColor(x, y, patternAt(x, y));
    PortalScreenCast::Stream where;
    where.sourceType = sourceType;
    where.hasPosition = position != QPoint(-1, -1);
    where.position = where.hasPosition ? position : QPoint();
    where.size = layoutSize;
    const QImage cut = ScreenGrabber::cropPortalPicture(picture, frameInside, where);
    QCOMPARE(cut.size(), expectedArea.size());
    for (const QPoint &corner : {QPoint(0, 0), QPoint(cut.width() - 1, cut.height() - 1),
                                 QPoint(cut.width() / 2, cut.height() / 3)}) {
        const QPoint from = expectedArea.topLeft() + corner;
        const QColor want =
            picture.rect().contains(from) ? patternAt(from.x(), from.y()) : QColor(Qt::black);
        QCOMPARE(cut.pixelColor(corner), want);
    }
    QVERIFY(ScreenGrabber::cropPortalPicture(QImage(), frameInside, where).isNull());
}

QObject *makeScreenGrabberTest() {
    return new ScreenGrabberTest;
}

#include "ScreenGrabberTest.moc"
