/*
 * Checks that one copy of the program runs per user and key, that later starts can pass text to
 * it, and that termination signals reach the Qt event loop. The test process is itself the running
 * copy for the key "VantorelleBanlvTest", while probe processes started without arguments compete
 * for "VantorelleBanlv". A probe reports its role in its first output line, which startProbe
 * returns. Probes that became first keep running, so each test has to end its own before the next
 * test uses the same key. The two tests that act as another user fork a child and need root.
 */
#include "app/SingleApplication.h"
#include "app/InstanceActivation.h"
#include "app/TerminationSignals.h"

#include <QDir>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts the probe with its own temporary folder, as two starts from different shells would.
QString startProbe(QProcess &probe, const QStringList &arguments = {},
                   QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) {
    // Counts across all tests, so no two probes share a temporary folder and nothing can pass
    // merely because they do.
    static int starts = 0;
    const QString temporary =
        qEnvironmentVariable("VH_TEST_SCRATCH") + QStringLiteral("/tmp-%1").arg(++starts);
    QDir().mkpath(temporary);
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(PROBE_PATH), arguments);
    // An empty string is returned on a failed or silent start; it equals none of the expected
    // replies, so the caller's comparison fails.
    if (!probe.waitForStarted(5000) || !probe.waitForReadyRead(10000))
        return QString();
    return QString::fromUtf8(probe.readLine()).trimmed();
}

} // namespace

// Qt Test runs the slots in the order of their declaration, all within one process and with the
// one SingleApplication made in main.
class SingleApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void secondStartReturnsAtOnceAndCrashedOwnerDoesNotBlock();
    void guardIsFoundWhateverTheEnvironment_data();
    void guardIsFoundWhateverTheEnvironment();
    void otherUsersCannotPost();
    void nameHeldByAnotherUserStillGuards();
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
    // The function runs once per row, but the listener is installed once per process, as a second
    // one would handle each message again. The callback therefore looks up the current row's
    // window through this pointer, which becomes null when that window is destroyed.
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
        // Minimising is up to the window system and may take effect later, so the state is polled.
        QTRY_VERIFY(window.isMinimized());
    }
    // Created before the probe starts, so the message cannot arrive unobserved.
    QSignalSpy messages(app, &SingleApplication::messageAvailable);

    QProcess later;
    // The key is this process's own, so the probe finds it running and posts the text. The event
    // loop here does not turn while startProbe waits, so posting has to succeed without it. A
    // failed post would print "unposted" instead.
    QCOMPARE(startProbe(later, {QStringLiteral("VantorelleBanlvTest"), posted}),
             QStringLiteral("running"));
    QVERIFY(later.waitForFinished(5000));
    QTRY_COMPARE_WITH_TIMEOUT(messages.count(), 1, 2500);
    if (shown) {
        QTRY_VERIFY(window.isVisible() && !window.isMinimized());
    } else {
        // The message has arrived by now; the pause leaves time for a wrongly shown window to
        // appear.
        QTest::qWait(100);
        QCOMPARE(window.isVisible() && !window.isMinimized(), false);
    }
}

// The handler object has to exist before the signals are raised, because the default action of
// SIGTERM and SIGINT would end the test process.
void SingleApplicationTest::terminationSignalReachesTheEventLoop() {
    TerminationSignals termination;
    QSignalSpy spy(&termination, &TerminationSignals::terminationRequested);
    ::raise(SIGTERM);
    ::raise(SIGINT);
    // Two signals close together may be reported as one request or as two, so one or two emissions
    // are accepted. The pause afterwards would reveal a surplus one.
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

    // A crash must not leave anything that keeps the next start from being the first.
    ::kill(static_cast<pid_t>(first.processId()), SIGKILL);
    // The killed process has to be gone before the next start, or that start could still find its
    // guard.
    QVERIFY(first.waitForFinished(5000));
    QProcess third;
    QCOMPARE(startProbe(third), QStringLiteral("first"));
    // Shows that the third copy really holds the guard and did not merely report "first".
    QProcess fourth;
    QCOMPARE(startProbe(fourth), QStringLiteral("running"));
    QVERIFY(fourth.waitForFinished(5000));
    // Frees the default key for the tests that follow.
    third.terminate();
    QVERIFY(third.waitForFinished(5000));
}

void SingleApplicationTest::pendingMessageIsDeliveredOnce() {
    auto *app = qobject_cast<SingleApplication *>(QCoreApplication::instance());
    QVERIFY(app);
    // If another process held the test key, the probe's message would go there and the spy would
    // stay empty.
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
    // Keeps the event loop turning long enough for a repeated delivery to show up in the count.
    QTest::qWait(1500);
    QCOMPARE(spy.count(), 1);
}

void SingleApplicationTest::guardIsFoundWhateverTheEnvironment_data() {
    // How the second copy's environment differs from the first's, which has a private runtime
    // folder of its own.
    QTest::addColumn<QString>("secondRuntime");
    QTest::addColumn<bool>("otherHome");
    // "same" keeps the first copy's folder, "unset" removes the variable, "open" points to a new
    // folder with mode 0755 and "private" to a new one with mode 0700.
    QTest::newRow("same runtime folder") << "same" << false;
    QTest::newRow("no runtime folder set") << "unset" << false;
    QTest::newRow("runtime folder others can read") << "open" << false;
    QTest::newRow("another private runtime folder") << "private" << false;
    QTest::newRow("no runtime folder, another home") << "unset" << true;
}

void SingleApplicationTest::guardIsFoundWhateverTheEnvironment() {
    QFETCH(QString, secondRuntime);
    QFETCH(bool, otherHome);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    // mkdir reduces the mode by the process's umask, so chmod sets it again. With a umask of 077
    // the "open" folder would otherwise get 0700 and that row would test a private folder. An
    // empty string is returned on failure.
    const auto makeFolder = [&scratch](const QString &name, mode_t mode) {
        const QString folder = scratch.filePath(name);
        const QByteArray native = QFile::encodeName(folder);
        if (::mkdir(native.constData(), mode) != 0 || ::chmod(native.constData(), mode) != 0)
            return QString();
        return folder;
    };
    QProcessEnvironment firstEnvironment = QProcessEnvironment::systemEnvironment();
    firstEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), makeFolder("run1", 0700));
    // Copied after the runtime folder is set, so the "same" row needs no change below.
    QProcessEnvironment secondEnvironment = firstEnvironment;
    if (secondRuntime == QLatin1String("unset"))
        secondEnvironment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else if (secondRuntime != QLatin1String("same"))
        secondEnvironment.insert(
            QStringLiteral("XDG_RUNTIME_DIR"),
            makeFolder("run2", secondRuntime == QLatin1String("open") ? 0755 : 0700));
    if (otherHome) {
        const QString home = makeFolder("home2", 0700);
        secondEnvironment.insert(QStringLiteral("HOME"), home);
        // An inherited XDG_CONFIG_HOME takes precedence over HOME, so moving HOME alone would
        // leave the configuration folder shared.
        secondEnvironment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + "/.config");
    }

    QProcess first;
    QCOMPARE(startProbe(first, {}, firstEnvironment), QStringLiteral("first"));
    QProcess second;
    // The probe prints "running" only if posting "hello" worked, so this shows that the second
    // copy can reach the first as well as detect it.
    QCOMPARE(startProbe(second, {QStringLiteral("VantorelleBanlv"), QStringLiteral("hello")},
                        secondEnvironment),
             QStringLiteral("running"));
    QVERIFY(second.waitForFinished(5000));
    QCOMPARE(second.exitCode(), 0);
    first.terminate();
    QVERIFY(first.waitForFinished(5000));
}

// Only the running copy's own user may talk to it: a connection from another user is closed
// unread. (Needs root to act as that user.)
void SingleApplicationTest::otherUsersCannotPost() {
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    auto *app = qobject_cast<SingleApplication *>(QCoreApplication::instance());
    QSignalSpy spy(app, &SingleApplication::messageAvailable);
    const QByteArray address =
        SingleApplication::instanceAddress(QStringLiteral("VantorelleBanlvTest"));
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first, because a process that has given up root may no longer
        // change it. Exit code 2 tells the parent that the switch failed and the test has no
        // meaning.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(2);
        const int descriptor = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        std::memcpy(name.sun_path, address.constData(), static_cast<std::size_t>(address.size()));
        // An abstract socket name consists of all bytes within the given length. Passing
        // sizeof(sockaddr_un) would add trailing zeros and so name a different socket.
        const socklen_t length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
        // Being refused is as good as being ignored: what counts is that the parent receives no
        // message.
        if (::connect(descriptor, reinterpret_cast<const sockaddr *>(&name), length) != 0)
            _exit(0);
        ::send(descriptor, "intruder", 8, MSG_NOSIGNAL);
        // _exit skips the exit handlers and buffered output that the child inherited from the test
        // process.
        _exit(0);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QCOMPARE(WEXITSTATUS(status), 0);
    // Lets the event loop handle the connection, so that a wrongly accepted message would be seen.
    QTest::qWait(1000);
    QCOMPARE(spy.count(), 0);
}

// Another user can take the abstract name first. It is not believed: the copies of this user
// guard with a lock file instead, so the first still runs and the second still does not.
void SingleApplicationTest::nameHeldByAnotherUserStillGuards() {
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user");
    // This is the probes' default key; the name for the test's own key is already taken by this
    // process.
    const QByteArray address =
        SingleApplication::instanceAddress(QStringLiteral("VantorelleBanlv"));
    // The child reports through the first pipe that it holds the name, and waits on the second
    // until the parent has finished with the probes.
    int ready[2];
    int release[2];
    QCOMPARE(::pipe(ready), 0);
    QCOMPARE(::pipe(release), 0);
    const pid_t squatter = ::fork();
    if (squatter == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(2);
        const int descriptor = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un name{};
        name.sun_family = AF_UNIX;
        std::memcpy(name.sun_path, address.constData(), static_cast<std::size_t>(address.size()));
        const socklen_t length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address.size());
        // The socket listens as well, so a copy that connects meets a live owner with another user
        // id and not a dead name.
        const char bound =
            ::bind(descriptor, reinterpret_cast<const sockaddr *>(&name), length) == 0 &&
                    ::listen(descriptor, 4) == 0
                ? '1'
                : '0';
        if (::write(ready[1], &bound, 1) != 1)
            _exit(3);
        char done = 0;
        // Blocks until the parent writes, which keeps the socket and its name in use while the
        // probes run.
        if (::read(release[0], &done, 1) < 0)
            _exit(4);
        _exit(0);
    }
    QVERIFY(squatter > 0);
    char bound = 0;
    QCOMPARE(::read(ready[0], &bound, 1), 1);
    // Without the name taken, the probes would guard in the ordinary way and the test would prove
    // nothing.
    QCOMPARE(bound, '1');

    QProcess first;
    QCOMPARE(startProbe(first), QStringLiteral("first"));
    QProcess second;
    QCOMPARE(startProbe(second), QStringLiteral("running"));
    QVERIFY(second.waitForFinished(5000));
    first.terminate();
    QVERIFY(first.waitForFinished(5000));

    // Sent after both probes have ended, so the name was held during both starts.
    QCOMPARE(::write(release[1], "x", 1), 1);
    int status = 0;
    QCOMPARE(::waitpid(squatter, &status, 0), squatter);
    for (int descriptor : {ready[0], ready[1], release[0], release[1]})
        ::close(descriptor);
}

int main(int argc, char *argv[]) {
    // Has to come before the tests run: they fetch this object through
    // QCoreApplication::instance() and rely on its holding the test key.
    SingleApplication app(argc, argv, QStringLiteral("VantorelleBanlvTest"));
    SingleApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SingleApplicationTest.moc"
