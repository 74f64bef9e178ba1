// How large the studio opens on X servers of different DPI, with and without the desktop's
// Xft.dpi: a server of its own for each case, and the probe started on it as the program starts.
#include "app/HighDpiStart.h"

#include <QProcess>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

// A virtual X server at the given DPI; Xft.dpi set on it when `xftDpi` is not empty.
class TestServer {
public:
    // Each way of failing leaves m_display empty, and the test reads that as "no server" and
    // skips.
    TestServer(const QString &dpi, const QByteArray &xftDpi) {
        // With -displayfd 1 the server picks a free display number itself and writes it to
        // standard output once it is ready, so the read below both learns the number and waits for
        // the start. -noreset matters as well: without it the server would reset when the last
        // client leaves, and the resource property set below would be lost before the probe
        // connects.
        m_server.start(QStringLiteral("Xvfb"),
                       {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-dpi"),
                        dpi, QStringLiteral("-screen"), QStringLiteral("0"),
                        QStringLiteral("2400x1600x24"), QStringLiteral("-noreset"),
                        QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        if (!m_server.waitForStarted(5000) || !m_server.waitForReadyRead(10000))
            return;
        // The server writes the bare number, so a line of "99" becomes the display name ":99".
        m_display = QStringLiteral(":") + QString::fromLatin1(m_server.readLine().trimmed());
        if (xftDpi.isEmpty())
            return;
        Display *display = XOpenDisplay(m_display.toLatin1().constData());
        if (!display) {
            m_display.clear();
            return;
        }
        // A second entry stands before Xft.dpi, so the value has to be picked out of a list as on
        // a real desktop.
        const QByteArray resources = "Xft.antialias:\t1\nXft.dpi:\t" + xftDpi + "\n";
        // Desktop resources live in this property of the root window. Format 8 means the length is
        // counted in bytes.
        XChangeProperty(
            display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
            reinterpret_cast<const unsigned char *>(resources.constData()), resources.size());
        // Waits until the server has handled the request, so the property is in place before the
        // probe starts.
        XSync(display, False);
        XCloseDisplay(display);
    }
    // Asks the server to end and waits for it, which gives it the chance to remove its lock file
    // and socket before QProcess is destroyed.
    ~TestServer() {
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    QString display() const { return m_display; }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace

class HighDpiStartTest : public QObject {
    Q_OBJECT
private slots:
    // The value 0.0 stands for "no usable entry": missing, not a number or negative. The entry
    // name has to match as a whole, so "Xft.dpix" does not count, while blanks around name and
    // value are ignored.
    void xftDpiIsReadFromTheResources_data() {
        QTest::addColumn<QByteArray>("resources");
        QTest::addColumn<double>("dpi");
        QTest::newRow("none") << QByteArray() << 0.0;
        QTest::newRow("other entries")
            << QByteArray("Xft.antialias:\t1\nXcursor.size:\t24\n") << 0.0;
        QTest::newRow("144") << QByteArray("Xft.antialias:\t1\nXft.dpi:\t144\n") << 144.0;
        QTest::newRow("spaces and a fraction") << QByteArray("  Xft.dpi :  120.5  ") << 120.5;
        QTest::newRow("the later entry counts")
            << QByteArray("Xft.dpi:\t96\nXft.dpi:\t192\n") << 192.0;
        QTest::newRow("not a number") << QByteArray("Xft.dpi:\tlarge\n") << 0.0;
        QTest::newRow("negative") << QByteArray("Xft.dpi:\t-96\n") << 0.0;
        QTest::newRow("another program's dpi") << QByteArray("Xft.dpix:\t144\n") << 0.0;
    }
    void xftDpiIsReadFromTheResources() {
        QFETCH(QByteArray, resources);
        QFETCH(double, dpi);
        QCOMPARE(HighDpiStart::xftDpi(resources), dpi);
    }

    // The expected scale is dpi / 96 taken to the nearest half, with ties going down and 1.0 as
    // the lower limit. For example 125 / 96 is about 1.30 and gives 1.5, while 120 / 96 is exactly
    // 1.25 and gives 1.0. 72 / 96 is 0.75 and is lifted to 1.0.
    void scaleComesInHalves_data() {
        QTest::addColumn<double>("dpi");
        QTest::addColumn<double>("scale");
        QTest::newRow("no Xft.dpi") << 0.0 << 1.0;
        QTest::newRow("72") << 72.0 << 1.0;
        QTest::newRow("96") << 96.0 << 1.0;
        QTest::newRow("96.08") << 96.08 << 1.0;
        QTest::newRow("100") << 100.0 << 1.0;
        QTest::newRow("120 (a tie) stays whole") << 120.0 << 1.0;
        QTest::newRow("125") << 125.0 << 1.5;
        QTest::newRow("144") << 144.0 << 1.5;
        QTest::newRow("168 (a tie)") << 168.0 << 1.5;
        QTest::newRow("192") << 192.0 << 2.0;
        QTest::newRow("288") << 288.0 << 3.0;
    }
    void scaleComesInHalves() {
        QFETCH(double, dpi);
        QFETCH(double, scale);
        QCOMPARE(HighDpiStart::scaleForDpi(dpi), scale);
    }

    // The physical DPI of the server never scales the studio; Xft.dpi and QT_SCALE_FACTOR do.
    void studioSizeOnTheScreen_data() {
        QTest::addColumn<QString>("serverDpi");
        QTest::addColumn<QByteArray>("xftDpi");
        QTest::addColumn<QByteArray>("scaleFactor");
        QTest::addColumn<QSize>("size");
        QTest::newRow("96 dpi server (96.08)")
            << "96" << QByteArray() << QByteArray() << QSize(1070, 670);
        QTest::newRow("100 dpi server")
            << "100" << QByteArray() << QByteArray() << QSize(1070, 670);
        QTest::newRow("144 dpi server")
            << "144" << QByteArray() << QByteArray() << QSize(1070, 670);
        QTest::newRow("Xft.dpi 96")
            << "100" << QByteArray("96") << QByteArray() << QSize(1070, 670);
        QTest::newRow("Xft.dpi 100")
            << "100" << QByteArray("100") << QByteArray() << QSize(1070, 670);
        // The probe's window is 1070 x 670 logical pixels, so a scale of 1.5 gives 1605 x 1005 and
        // a scale of 2 gives 2140 x 1340. Both fit the 2400 x 1600 screen of the test server; a
        // scale of 3 would not.
        QTest::newRow("Xft.dpi 144")
            << "144" << QByteArray("144") << QByteArray() << QSize(1605, 1005);
        QTest::newRow("Xft.dpi 192")
            << "96" << QByteArray("192") << QByteArray() << QSize(2140, 1340);
        QTest::newRow("QT_SCALE_FACTOR 1.5")
            << "96" << QByteArray() << QByteArray("1.5") << QSize(1605, 1005);
        QTest::newRow("QT_SCALE_FACTOR 2")
            << "100" << QByteArray() << QByteArray("2") << QSize(2140, 1340);
    }
    void studioSizeOnTheScreen() {
        QFETCH(QString, serverDpi);
        QFETCH(QByteArray, xftDpi);
        QFETCH(QByteArray, scaleFactor);
        QFETCH(QSize, size);
        TestServer server(serverDpi, xftDpi);
        if (server.display().isEmpty())
            QSKIP("no virtual X server could be started");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), server.display());
        // The probe asks the X server about its window by window id, so it needs the xcb platform
        // even if the session running the tests selects another one.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // Scaling variables inherited from the session would change the measured size. They are
        // removed before the row's own QT_SCALE_FACTOR is set, since the loop would delete that
        // one too.
        for (const char *name : {"QT_FONT_DPI", "QT_SCREEN_SCALE_FACTORS", "QT_SCALE_FACTOR",
                                 "QT_AUTO_SCREEN_SCALE_FACTOR", "QT_ENABLE_HIGHDPI_SCALING"})
            environment.remove(QLatin1String(name));
        if (!scaleFactor.isEmpty())
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scaleFactor));
        QProcess probe;
        probe.setProcessEnvironment(environment);
        // The scale is set up before the application object exists, so each row needs a fresh
        // process.
        probe.start(QStringLiteral(PROBE_PATH), QStringList());
        QVERIFY(probe.waitForFinished(20000));
        QCOMPARE(probe.exitCode(), 0);
        // A reply such as "1605 1005" splits into exactly two numbers.
        const QList<QByteArray> numbers = probe.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(numbers.size(), 2);
        QCOMPARE(QSize(numbers.at(0).toInt(), numbers.at(1).toInt()), size);
    }
};

// This process opens no window itself, so it can run without a display; only the probe connects to
// the server.
QTEST_GUILESS_MAIN(HighDpiStartTest)
#include "HighDpiStartTest.moc"
