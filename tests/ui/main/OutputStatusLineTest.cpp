// The status line in the studio's footer: what it says for the engine's counters, that it reads
// them by itself once a second, and screenshots of it in the studio (also at 2x).
#include "FakeStudio.h"

#include "resources/ArtPixmap.h"
#include "ui/main/MainWidget.h"
#include "ui/main/OutputStatusLine.h"
#include "ui/style/StudioStyle.h"

#include <QApplication>
#include <QDir>
#include <QtTest>

namespace {

constexpr qint64 kSecond = 1000000000;

void moveOn(FakeStudio &studio, quint64 frames, qint64 cpuNs, qint64 wallNs) {
    studio.counters.frames += frames;
    studio.counters.cpuNs += cpuNs;
    studio.counters.wallNs += wallNs;
}

} // namespace

class OutputStatusLineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ArtPixmap::registerCollection();
        StudioStyle::apply(*qApp);
        QApplication::setQuitOnLastWindowClosed(false);
    }

    void saysRateAndCpuPerFrame_data() {
        QTest::addColumn<quint64>("frames");
        QTest::addColumn<qint64>("cpuNs");
        QTest::addColumn<qint64>("wallNs");
        QTest::addColumn<QString>("shown");
        QTest::newRow("20 fps") << quint64(20) << qint64(224000000) << kSecond
                                << QStringLiteral("20 fps · 11.2 ms CPU/帧");
        // A late timer: the rate is over the time that passed, not per tick.
        QTest::newRow("late tick") << quint64(29) << qint64(290000000) << kSecond * 3 / 2
                                   << QStringLiteral("19 fps · 10.0 ms CPU/帧");
        QTest::newRow("no frames")
            << quint64(0) << qint64(50000000) << kSecond << QStringLiteral("0 fps");
    }
    void saysRateAndCpuPerFrame() {
        QFETCH(quint64, frames);
        QFETCH(qint64, cpuNs);
        QFETCH(qint64, wallNs);
        QFETCH(QString, shown);
        FakeStudio studio;
        moveOn(studio, 300, 5 * kSecond, 60 * kSecond); // the program ran before the line
        OutputStatusLine line(studio);
        QCOMPARE(line.text(), QStringLiteral("0 fps"));
        moveOn(studio, frames, cpuNs, wallNs);
        line.refresh();
        QCOMPARE(line.text(), shown);
    }

    // No one calls refresh: the line's own timer reads the counters.
    void refreshesByItself() {
        FakeStudio studio;
        OutputStatusLine line(studio);
        moveOn(studio, 15, 150000000, kSecond);
        QTRY_COMPARE_WITH_TIMEOUT(line.text(), QStringLiteral("15 fps · 10.0 ms CPU/帧"),
                                  OutputStatusLine::kRefreshMs * 3);
    }

    // For a person to look at: the footer of the studio with the line in it.
    void screenshotInTheStudio() {
        FakeStudio studio;
        MainWidget window(studio);
        window.move(40, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *line = window.findChild<OutputStatusLine *>(QStringLiteral("outputStatusLine"));
        QVERIFY(line);
        QVERIFY(line->isVisible());
        moveOn(studio, 20, 224000000, kSecond);
        line->refresh();
        QCOMPARE(line->text(), QStringLiteral("20 fps · 11.2 ms CPU/帧"));
        // The whole text fits its place.
        QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->width());
        QTest::qWait(50);
        QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
        const qreal ratio = window.devicePixelRatioF();
        const QString scale = ratio > 1.0 ? QStringLiteral("@%1x").arg(ratio) : QString();
        QVERIFY(window.grab().save(
            QStringLiteral(SCREENSHOT_DIR "/studio-status-line%1.png").arg(scale)));
        const QRect footer(0, 560, window.width(), window.height() - 560);
        QVERIFY(window.grab(footer).save(
            QStringLiteral(SCREENSHOT_DIR "/studio-status-line-footer%1.png").arg(scale)));
    }
};

QTEST_MAIN(OutputStatusLineTest)
#include "OutputStatusLineTest.moc"
