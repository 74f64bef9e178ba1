// The virtual-camera mark in each state: its words, its how-to, its size in the title bar, and
// screenshots of it inside the real title bar on the night band (also at 1.5x and 2x).
#include "StudioFixture.h"

#include "ui/main/TitleWidget.h"
#include "ui/main/VirtualCameraIndicator.h"

#include <QScreen>
#include <QToolTip>

using namespace studiotest;

namespace {

const QColor kNightBand(0x1f, 0x1b, 0x2e);

VirtualCameraState stateNamed(const QString &name) {
    VirtualCameraState state;
    if (name.contains(QLatin1String("loopback")))
        state.loopbackDevice = QStringLiteral("/dev/video9");
    if (name.contains(QLatin1String("pipewire"))) {
        state.pipeWireNode = QStringLiteral("Vantorelle直播伴侣");
        state.pipeWireNodeId = 42;
    }
    return state;
}

// The title bar on its band, with the mark where the studio puts it: before the feedback button.
struct TitleBand {
    TitleBand() {
        band.setFixedSize(1000, 25);
        band.setAutoFillBackground(true);
        QPalette colours = band.palette();
        colours.setColor(QPalette::Window, kNightBand);
        band.setPalette(colours);
        title = new TitleWidget(0, &band);
        // The studio's own title bar carries the mark.
        indicator = title->cameraIndicator();
        band.move(40, 40);
        band.show();
    }
    QWidget band;
    TitleWidget *title = nullptr;
    VirtualCameraIndicator *indicator = nullptr;
};

} // namespace

class VirtualCameraIndicatorTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initApplication(); }

    void eachState_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("explained");
        QTest::newRow("none") << "none" << QStringLiteral("虚拟摄像头未开启")
                              << QStringList{"sudo modprobe v4l2loopback exclusive_caps=1 "
                                             "card_label=\"Vantorelle直播伴侣\"",
                                             "PipeWire 摄像头"};
        QTest::newRow("loopback") << "loopback" << QStringLiteral("虚拟摄像头：/dev/video9")
                                  << QStringList{"v4l2loopback 设备 /dev/video9"};
        QTest::newRow("pipewire") << "pipewire" << QStringLiteral("虚拟摄像头：PipeWire")
                                  << QStringList{"PipeWire 摄像头“Vantorelle直播伴侣”（节点 42）"};
        QTest::newRow("both") << "loopback-pipewire"
                              << QStringLiteral("虚拟摄像头：/dev/video9 · PipeWire")
                              << QStringList{"/dev/video9", "节点 42"};
    }

    void eachState() {
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QStringList, explained);
        TitleBand bar;
        bar.indicator->setState(stateNamed(name));
        QVERIFY(QTest::qWaitForWindowExposed(&bar.band));
        QCOMPARE(bar.indicator->label(), label);
        for (const QString &piece : explained)
            QVERIFY2(bar.indicator->toolTip().contains(piece), qPrintable(piece));
        // A live output never shows the how-to; none always does.
        QCOMPARE(bar.indicator->toolTip().contains(QLatin1String("modprobe")), name == "none");
        // It fits the bar: inside its height, clear of the logo and the buttons, whole words.
        const QRect placed(bar.indicator->mapTo(&bar.band, QPoint()), bar.indicator->size());
        QVERIFY(QRect(0, 0, 1000, 25).contains(placed));
        QVERIFY(placed.width() >= bar.indicator->sizeHint().width());
        for (QWidget *other : bar.title->findChildren<QWidget *>()) {
            if (other == bar.indicator || !other->isVisible() || other->width() == 0)
                continue;
            const QRect otherPlace(other->mapTo(&bar.band, QPoint()), other->size());
            QVERIFY2(!placed.intersects(otherPlace), qPrintable(other->objectName()));
        }
        saveScreenshot(&bar.band, QStringLiteral("virtual-camera-%1.png").arg(name));
    }

    void stateChangesRedrawAndResize() {
        TitleBand bar;
        QVERIFY(QTest::qWaitForWindowExposed(&bar.band));
        const int noneWidth = bar.indicator->sizeHint().width();
        bar.indicator->setState(stateNamed("loopback-pipewire"));
        QVERIFY(bar.indicator->sizeHint().width() > noneWidth);
        QTRY_COMPARE(bar.indicator->width(), bar.indicator->sizeHint().width());
        bar.indicator->setState(VirtualCameraState());
        QCOMPARE(bar.indicator->label(), QStringLiteral("虚拟摄像头未开启"));
    }

    // A click shows the how-to at once, below the mark; the screenshot shows the popup.
    void clickShowsTheHowTo() {
        TitleBand bar;
        QVERIFY(QTest::qWaitForWindowExposed(&bar.band));
        QTest::mouseClick(bar.indicator, Qt::LeftButton);
        QTRY_VERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().contains(QLatin1String("modprobe")));
        QTest::qWait(300); // the tool tip fades in
        const QRect area(bar.band.pos(), QSize(1000, 150));
        QPixmap shot =
            bar.band.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        QString file = QStringLiteral("virtual-camera-none-howto.png");
        if (bar.band.devicePixelRatioF() > 1.0)
            file.insert(file.lastIndexOf(QLatin1Char('.')),
                        QStringLiteral("@%1x").arg(bar.band.devicePixelRatioF()));
        QVERIFY(shot.save(QStringLiteral(SCREENSHOT_DIR "/") + file));
        QToolTip::hideText();
    }
};

QTEST_MAIN(VirtualCameraIndicatorTest)
#include "VirtualCameraIndicatorTest.moc"
