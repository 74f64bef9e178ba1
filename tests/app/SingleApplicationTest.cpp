#include "app/SingleApplication.h"
#include "app/InstanceActivation.h"
#include "app/TerminationSignals.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Starts the probe with its own temporary folder, as two starts from different shells would.
QString startProbe(QProcess &probe, const QStringList &arguments = {},
                   QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
    static int starts = 0;
    const QString temporary =
        qEnvironmentVariable("VH_TEST_SCRATCH") + QStringLiteral("/tmp-%1").arg(++starts);
    QDir().mkpath(temporary);
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(PROBE_PATH), arguments);
    if (!probe.waitForStarted(5000) || !probe.waitForReadyRead(10000))
        return QString();
    return QString::fromUtf8(probe.readLine()).trimmed();
}

QString settingsFolder() {
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/VantorelleBanlv/Config");
}

} // namespace

class SingleApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void secondStartReturnsAtOnceAndCrashedOwnerDoesNotBlock();
    void guardIsFoundWhateverTheTemporaryFolder_data();
    void guardIsFoundWhateverTheTemporaryFolder();
    void pendingMessageIsDeliveredOnce();
    void terminationSignalReachesTheEventLoop();
    void laterStartBringsTheWindowForward_data();
    void laterStartBringsTheWindowForward();
};

// A second launch while the studio is hidden in the tray (or minimised) shows and raises it;
// other text on the channel leaves it alone.
void SingleApplicationTest::laterStartBringsTheWindowForward_data() {
    QTest::addColumn<QString>("state"); // how the window waits: "hidden" or "minimised"
    QTest::addColumn<QString>("posted");
    QTest::addColumn<bool>("shown");
    const QString request = InstanceActivation::requestText();
    QTest::newRow("hidden in the tray") << "hidden" << request << true;
    QTest::newRow("minimised") << "minimised" << request << true;
    QTest::newRow("other text") << "hidden"
                                << "hello" << false;
}

void SingleApplicationTest::laterStartBringsTheWindowForward() {
    QFETCH(QString, state);
    QFETCH(QString, posted);
    QFETCH(bool, shown);
    auto *app = qobject_cast<SingleApplication *>(QCoreApplication::instance());
    QVERIFY(app);
    static QPointer<QWidget> current;
    static bool listening = false;
    if (!listening) {
        InstanceActivation::listen(*app, [] { return current.data(); });
        listening = true;
    }
    QWidget window;
    window.resize(200, 100);
    current = &window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    if (state == QLatin1String("hidden")) {
        window.hide();
    } else {
        window.showMinimized();
        QTRY_VERIFY(window.isMinimized());
    }
    QSignalSpy messages(app, &SingleApplication::messageAvailable);

    QProcess later;
    QCOMPARE(startProbe(later, {QStringLiteral("VantorelleBanlvTest"), posted}),
             QStringLiteral("running"));
    QVERIFY(later.waitForFinished(5000));
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 2500);
    if (shown) {
        QTRY_VERIFY(window.isVisible() && !window.isMinimized());
    } else {
        QTest::qWait(100);
        QCOMPARE(window.isVisible() && !window.isMinimized(), false);
    }
}

void SingleApplicationTest::terminationSignalReachesTheEventLoop() {
    TerminationSignals termination;
    QSignalSpy spy(&termination, &TerminationSignals::terminationRequested);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 1, 2000);
    QTest::qWait(100);
    QVERIFY(spy.count() <= 2);
}

void SingleApplicationTest::secondStartReturnsAtOnceAndCrashedOwnerDoesNotBlock() {
    QProcess first;
    QCOMPARE(startProbe(first), QStringLiteral("first"));

    QProcess second;
    QCOMPARE(startProbe(second), QStringLiteral("running"));
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitCode(), 0);

    // The owner's segment still reads "0" after the second start.
    QSharedMemory segment;
    segment.setNativeKey(SingleApplication::instanceFolder() +
                         QStringLiteral("/VantorelleBanlv.channel"));
    QVERIFY(segment.attach(QSharedMemory::ReadOnly));
    QCOMPARE(static_cast<const char *>(segment.constData())[0], '0');
    segment.detach();

    // A crash leaves the segment behind; the next start must still become the first instance.
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    QVERIFY(first.waitForFinished(5000));
    QProcess third;
    QCOMPARE(startProbe(third), QStringLiteral("first"));
    QProcess fourth;
    QCOMPARE(startProbe(fourth), QStringLiteral("running"));
    QVERIFY(fourth.waitForFinished(5000));
    third.terminate();
    QVERIFY(third.waitForFinished(5000));
}

void SingleApplicationTest::pendingMessageIsDeliveredOnce() {
    auto *app = qobject_cast<SingleApplication *>(QCoreApplication::instance());
    QVERIFY(app);
    QVERIFY(!app->alreadyRunning());
    QSignalSpy spy(app, &SingleApplication::messageAvailable);

    // Posted by a later start whose temporary folder differs from ours.
    QProcess later;
    QCOMPARE(
        startProbe(later, {QStringLiteral("VantorelleBanlvTest"), QStringLiteral("你好 hello")}),
        QStringLiteral("running"));
    QVERIFY(later.waitForFinished(5000));

    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 2500);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("你好 hello"));
    QTest::qWait(1500);
    QCOMPARE(spy.count(), 1);
}

void SingleApplicationTest::guardIsFoundWhateverTheTemporaryFolder_data() {
    QTest::addColumn<QString>("runtime");     // how the runtime folder is set up
    QTest::addColumn<QString>("guardFolder"); // "runtime", "settings", or empty for either
    QTest::newRow("private runtime folder") << "private"
                                            << "runtime";
    QTest::newRow("no runtime folder set") << "unset"
                                           << "settings";
    // The toolkit may make a missing runtime folder itself, private to us.
    QTest::newRow("runtime folder missing") << "missing"
                                            << "";
    QTest::newRow("runtime folder others can read") << "open"
                                                    << "settings";
    QTest::newRow("runtime folder is a file") << "file"
                                              << "settings";
    QTest::newRow("runtime folder of another user") << "foreign"
                                                    << "settings";
}

void SingleApplicationTest::guardIsFoundWhateverTheTemporaryFolder() {
    QFETCH(QString, runtime);
    QFETCH(QString, guardFolder);
    if (runtime == QLatin1String("foreign") && ::geteuid() != 0)
        QSKIP("needs root to hand a folder to another user");
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString folder = scratch.filePath(QStringLiteral("run"));
    const QByteArray native = QFile::encodeName(folder);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder);
    if (runtime == QLatin1String("unset"))
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else if (runtime == QLatin1String("file"))
        QVERIFY(QFile(folder).open(QIODevice::WriteOnly));
    else if (runtime != QLatin1String("missing"))
        QCOMPARE(::mkdir(native.constData(), runtime == QLatin1String("open") ? 0755 : 0700), 0);
    if (runtime == QLatin1String("open"))
        QCOMPARE(::chmod(native.constData(), 0755), 0); // past the umask
    if (runtime == QLatin1String("foreign"))
        QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
    const QString lockName = QStringLiteral("/VantorelleBanlv.lock");
    QFile::remove(settingsFolder() + lockName);

    QProcess first;
    QCOMPARE(startProbe(first, {}, environment), QStringLiteral("first"));
    if (!guardFolder.isEmpty()) {
        const bool inRuntime = guardFolder == QLatin1String("runtime");
        QCOMPARE(QFile::exists(folder + lockName), inRuntime);
        QCOMPARE(QFile::exists(settingsFolder() + lockName), !inRuntime);
    }
    QProcess second;
    QCOMPARE(startProbe(second, {}, environment), QStringLiteral("running"));
    QVERIFY(second.waitForFinished(5000));
    first.terminate();
    QVERIFY(first.waitForFinished(5000));
}

int main(int argc, char *argv[]) {
    SingleApplication app(argc, argv, QStringLiteral("VantorelleBanlvTest"));
    SingleApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SingleApplicationTest.moc"
