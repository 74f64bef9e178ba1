/*
 * Checks what the user is told at start: where a recording left by an interrupted run was moved,
 * and why the settings could not be read. Each test prepares the state, starts StartupNotices and
 * waits for its signal and its message boxes. The boxes are found among the application's
 * top-level widgets, so they must not outlive their test.
 */
#include "app/StartupNotices.h"
#include "platform/AppFolders.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ProfileIni.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

namespace {

// Counts visible boxes only, as a closed one may exist until it is deleted.
QList<QMessageBox *> openBoxes() {
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(widget))
            if (box->isVisible())
                boxes << box;
    return boxes;
}

void saveScreenshot(QWidget &window, const QString &name) {
    // The folder is created first, because saving into a missing one fails.
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    window.grab().save(QStringLiteral(SCREENSHOT_DIR "/") + name);
}

void writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class StartupNoticesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initLog(); }
    // A box still open after one test would be counted by the next.
    void cleanup() { qDeleteAll(openBoxes()); }
    void leftRecordingIsMovedAndTold();
    void unreadableSettingsAreTold();
};

// A recording a kill left in the hidden log folder is in the video folder after the next start,
// and the user is told where.
void StartupNoticesTest::leftRecordingIsMovedAndTold() {
    const QString log = QString::fromStdString(platform::logFolder());
    QDir().mkpath(log);
    // The file name is appended directly, so the folder paths have to end with a separator.
    writeFile(log + QStringLiteral("2026_12_16_1_2_3_456.mp4"), QByteArray(4096, 'v'));
    QWidget window;
    window.resize(400, 300);
    window.show();
    StartupNotices notices(&window);
    QSignalSpy rescued(&notices, &StartupNotices::recordingsRescued);
    notices.start();
    // The wait succeeds only if the signal comes after start() has returned, so the move has to
    // finish later, from the event loop.
    QVERIFY(rescued.wait(10000));
    const QStringList locations = rescued.first().first().toStringList();
    const QString expected = QString::fromStdString(platform::videoFolder()) +
                             QStringLiteral("2026_12_16_1_2_3_456.mp4");
    QCOMPARE(locations, QStringList{expected});
    QVERIFY(QFile::exists(expected));
    // The recording has to be moved; a copy left behind would fail here.
    QVERIFY(!QFile::exists(log + QStringLiteral("2026_12_16_1_2_3_456.mp4")));
    QTRY_COMPARE(openBoxes().size(), 1);
    QMessageBox *box = openBoxes().first();
    QVERIFY(box->text().startsWith(QStringLiteral("上次录制意外中断，视频已保存到：~/")));
    QVERIFY(box->text().endsWith(QStringLiteral("2026_12_16_1_2_3_456.mp4")));
    saveScreenshot(*box, QStringLiteral("startup-left-recording.png"));
}

void StartupNoticesTest::unreadableSettingsAreTold() {
    // Registers the reason with the profile code before start(); the file itself is not touched.
    platform::protectProfile(platform::settingsFile(), "Permission denied");
    QWidget window;
    StartupNotices notices(&window);
    QSignalSpy rescued(&notices, &StartupNotices::recordingsRescued);
    notices.start();
    QTRY_COMPARE(openBoxes().size(), 1);
    QVERIFY(openBoxes().first()->text().contains(QStringLiteral("Permission denied")));
    // The signal comes even when there is nothing to rescue. Its arrival marks the end of that
    // work, so the number of boxes counted next is final.
    QVERIFY(rescued.wait(10000));
    QCOMPARE(openBoxes().size(), 1); // no recording was left: nothing more to tell
    saveScreenshot(*openBoxes().first(), QStringLiteral("startup-unreadable-settings.png"));
}

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    StartupNoticesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StartupNoticesTest.moc"
