#include "app/SingleApplication.h"
#include "app/TerminationSignals.h"

#include <QProcess>
#include <QSharedMemory>
#include <QSignalSpy>
#include <QtTest>

#include <csignal>

namespace {

QString startProbe(QProcess &probe) {
    probe.start(QStringLiteral(PROBE_PATH), QStringList());
    if (!probe.waitForStarted(5000) || !probe.waitForReadyRead(10000))
        return QString();
    return QString::fromUtf8(probe.readLine()).trimmed();
}

} // namespace

class SingleApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void secondStartReturnsAtOnceAndCrashedOwnerDoesNotBlock();
    void pendingMessageIsDeliveredOnce();
    void terminationSignalReachesTheEventLoop();
};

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
    QSharedMemory segment(QStringLiteral("VantorelleBanlv"));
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

    QSharedMemory writer(QStringLiteral("VantorelleBanlvTest"));
    QVERIFY(writer.attach());
    const QByteArray message = QByteArray("1") + QStringLiteral("你好 hello").toUtf8() + '\0';
    writer.lock();
    memcpy(writer.data(), message.constData(), static_cast<size_t>(message.size()));
    writer.unlock();

    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 2500);
    QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("你好 hello"));
    writer.lock();
    QCOMPARE(static_cast<const char *>(writer.constData())[0], '0');
    writer.unlock();
    QTest::qWait(1500);
    QCOMPARE(spy.count(), 1);
    writer.detach();
}

int main(int argc, char *argv[]) {
    SingleApplication app(argc, argv, QStringLiteral("VantorelleBanlvTest"));
    SingleApplicationTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "SingleApplicationTest.moc"
