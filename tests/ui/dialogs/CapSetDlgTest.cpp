// The capture settings dialog on a real session with a replayed camera: what it lists, size and
// camera changes with the camera running and stopped, the mirror, the idle picture, the version
// line and the update check, and that a second open raises the first dialog.
#include "EngineTestSupport.h"
#include "FeedReader.h"

#include "engine/FrameFeed.h"
#include "engine/StudioSession.h"
#include "ui/dialogs/CapSetDlg.h"
#include "ui/widgets/message_widget.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

using namespace enginetest;

Q_DECLARE_METATYPE(MirrorFlags)

class CapSetDlgTest : public QObject {
    Q_OBJECT
private slots:
    // Declared as private slots, init() and cleanup() are found by QtTest by name and run around
    // each test function, and around each data row of a data-driven one.
    void init();
    void cleanup();
    void listsCamerasAndSizes();
    void sizeChangeWhileTheCameraRuns();
    void sizeChangeWhileStoppedOnlySetsTheSize();
    void mirrorButtons_data();
    void mirrorButtons();
    void newVersionLine_data();
    void newVersionLine();
    void idlePictureCancelledOrUnreadableChangesNothing();
    void updateCheckRunsOffTheGuiThread();
    void secondOpenRaisesTheFirst();

private:
    // A new FeedReader is built for each call, so the QTRY loops that poll this carry no state
    // over from an earlier read.
    int flag() { return FeedReader().flag(); }
    // Renders the widget itself rather than the screen, so windows lying over it do not show. The
    // result of save() is dropped: a picture that cannot be written does not fail a test.
    void saveShot(QWidget *widget, const char *name) {
        std::filesystem::create_directories(SCREENSHOT_DIR);
        widget->grab().save(QString(SCREENSHOT_DIR) + "/" + name);
    }

    // Declared before m_session and so destroyed after it, because the session is given this
    // window's address in init(). The same window serves the session of each case.
    FakeStudioWindow m_window;
    std::unique_ptr<StudioSession> m_session;
    // Handed to openOrRaise() as the place of the one open dialog. The QPointer turns null when
    // that dialog is destroyed, so the deletes in cleanup() also make the next case start without
    // one.
    QPointer<CapSetDlg> m_dialog;
};

void CapSetDlgTest::init() {
    // Must come before the session is made, so that a profile an earlier case wrote to the test
    // home is gone by then.
    std::filesystem::remove_all(homeFolder() + "/.config");
    m_session = makeSession(
        ReplayVideoIo::fromFile(std::string(VH_CAPTURE_REPLAY_DIR) + "/uvc-webcam.replay"));
    switchBeautyOff(*m_session);
    m_session->attachWindow(&m_window);
    m_session->initDrawing(640, 480);
}

void CapSetDlgTest::cleanup() {
    // The dialogs are gathered as QPointers before the first is deleted: should deleting one take
    // another with it, that entry reads null, and deleting null does nothing.
    QList<QPointer<CapSetDlg>> dialogs;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<CapSetDlg *>(widget))
            dialogs << dialog;
    // Dialogs go before the session, since each was built on a reference to it.
    for (const QPointer<CapSetDlg> &dialog : dialogs)
        delete dialog.data();
    // The spy is in place before shutdown() so that no signal is missed. If the signal comes
    // during the call itself, wait() sees nothing new and times out, and the count of 1 is what
    // passes the check.
    QSignalSpy done(m_session.get(), &StudioSession::shutdownFinished);
    m_session->shutdown();
    QVERIFY(done.wait(10000) || done.count() == 1);
    m_session.reset();
}

void CapSetDlgTest::listsCamerasAndSizes() {
    CapSetDlg *dialog = CapSetDlg::openOrRaise(m_dialog, *m_session);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->size(), QSize(382, 365));
    QCOMPARE(dialog->cameraCombo()->currentText(), QStringLiteral("UVC Camera (046d:0825)"));
    QCOMPARE(dialog->cameraCombo()->geometry(), QRect(100, 70, 200, 25));
    QCOMPARE(dialog->sizeCombo()->itemText(0), QStringLiteral("640 x 480"));
    QCOMPARE(dialog->sizeCombo()->currentText(), QStringLiteral("640 x 480"));
    // findText() gives -1 for a missing entry, and index 0 is already taken by 640 x 480, so the
    // size must be listed and must not be first.
    QVERIFY(dialog->sizeCombo()->findText(QStringLiteral("1280 x 720")) > 0);
    // The picture button can be reached: the widget under its centre is the button itself.
    auto *picture = dialog->findChild<QPushButton *>("pictureButton");
    QCOMPARE(dialog->childAt(picture->geometry().center()), picture);
    saveShot(dialog, "settings-dialog.png");

    // Choosing the camera again lists its sizes with a star; an index below 0 changes nothing.
    const QSize before = m_session->sources().chosenSize();
    // A QComboBox reports index -1 when it has no current entry, for instance after being cleared,
    // so both slots have to bear it.
    dialog->on_cap_changed(-1);
    dialog->on_output_changed(-1);
    QCOMPARE(m_session->sources().chosenSize(), before);
    dialog->on_cap_changed(0);
    // The same size was spelled "640 x 480" above. Looking up an entry by its text therefore
    // depends on whether the camera has been chosen in this dialog before.
    QCOMPARE(dialog->sizeCombo()->currentText(), QStringLiteral("640 * 480"));
}

void CapSetDlgTest::sizeChangeWhileTheCameraRuns() {
    QCOMPARE(m_session->sources().startCamera(), 0);
    // Waiting for the camera and the small flag first gives a known start: the large flag seen
    // later can then only come from the size change.
    QTRY_VERIFY_WITH_TIMEOUT(m_session->sources().roles().main == SourceCamera, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(flag(), int(FrameFeed::kFlagSmall), 5000);
    CapSetDlg *dialog = CapSetDlg::openOrRaise(m_dialog, *m_session);
    QSignalSpy pendants(dialog, &CapSetDlg::signalUpdateGuajian);
    QSignalSpy failed(dialog, &CapSetDlg::cameraRestartFailed);
    // setCurrentIndex() runs the connected slots before it returns, so the chosen size and the
    // signal counts are checked at once. The camera's new picture comes later and is waited for.
    dialog->sizeCombo()->setCurrentIndex(dialog->sizeCombo()->findText("1280 x 720"));
    QCOMPARE(m_session->sources().chosenSize(), QSize(1280, 720));
    QCOMPARE(pendants.count(), 1);
    QCOMPARE(failed.count(), 0);
    // The camera restarts at the new size: the output and the flag byte follow.
    QTRY_VERIFY_WITH_TIMEOUT(m_session->sources().cameraRunning(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_session->outputView().snapshot().size(), QSize(1280, 720), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(flag(), int(FrameFeed::kFlagLarge), 5000);
    dialog->sizeCombo()->setCurrentIndex(0);
    QTRY_COMPARE_WITH_TIMEOUT(m_session->outputView().snapshot().size(), QSize(640, 480), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(flag(), int(FrameFeed::kFlagSmall), 5000);
    // One signal for each change made while the camera ran: to 1280 x 720 and back to 640 x 480.
    QCOMPARE(pendants.count(), 2);
}

void CapSetDlgTest::sizeChangeWhileStoppedOnlySetsTheSize() {
    CapSetDlg *dialog = CapSetDlg::openOrRaise(m_dialog, *m_session);
    QSignalSpy pendants(dialog, &CapSetDlg::signalUpdateGuajian);
    // init() never starts the camera, so this takes the stopped path: the size is stored, but the
    // signal that a running camera's size change sends once is not sent at all.
    dialog->sizeCombo()->setCurrentIndex(dialog->sizeCombo()->findText("800 x 600"));
    QCOMPARE(m_session->sources().chosenSize(), QSize(800, 600));
    QCOMPARE(pendants.count(), 0);
    // Picking a size must not start the camera as a side effect.
    QVERIFY(!m_session->sources().cameraRunning());
}

void CapSetDlgTest::mirrorButtons_data() {
    // Object names of the buttons, clicked in the order listed. Each button toggles its own flag
    // and leaves the other two alone, so a name listed twice ends where it began.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<bool>("dside");
    QTest::addColumn<bool>("hflip");
    QTest::addColumn<bool>("vflip");
    QTest::newRow("hflip on") << QStringList{"hflip"} << false << true << false;
    QTest::newRow("hflip twice is off") << QStringList{"hflip", "hflip"} << false << false << false;
    QTest::newRow("hflip and vflip") << QStringList{"hflip", "vflip"} << false << true << true;
    QTest::newRow("all three") << QStringList{"vflip", "dside", "hflip"} << true << true << true;
}

void CapSetDlgTest::mirrorButtons() {
    QFETCH(QStringList, clicks);
    QFETCH(bool, dside);
    QFETCH(bool, hflip);
    QFETCH(bool, vflip);
    CapSetDlg *dialog = CapSetDlg::openOrRaise(m_dialog, *m_session);
    for (const QString &name : clicks)
        QTest::mouseClick(dialog->findChild<QPushButton *>(name), Qt::LeftButton);
    // Read from the session rather than from the buttons, to show that the clicks reached the
    // effects.
    const MirrorFlags mirror = m_session->effects().mirror();
    QCOMPARE(mirror.dside, dside);
    QCOMPARE(mirror.hflip, hflip);
    QCOMPARE(mirror.vflip, vflip);
    if (QByteArray(QTest::currentDataTag()) == "hflip and vflip")
        saveShot(dialog, "settings-dialog-mirror.png");
    // A new dialog shows the mirror in force.
    dialog->close();
    // QTRY_VERIFY evaluates its expression again on each poll, so openOrRaise() may be called
    // several times until a visible dialog comes back. The old pointer is not used after close(),
    // so the check does not care whether that dialog was kept or replaced.
    QTRY_VERIFY(!CapSetDlg::openOrRaise(m_dialog, *m_session)->isHidden());
    CapSetDlg *next = CapSetDlg::openOrRaise(m_dialog, *m_session);
    QVERIFY(next != nullptr);
    // The buttons carry their state in the property "active". The row "all three" needs it to be
    // true on each of them, which a dialog that always starts with the buttons off would fail.
    QCOMPARE(next->findChild<QPushButton *>("dside")->property("active").toBool(), dside);
    QCOMPARE(next->findChild<QPushButton *>("hflip")->property("active").toBool(), hflip);
    QCOMPARE(next->findChild<QPushButton *>("vflip")->property("active").toBool(), vflip);
}

void CapSetDlgTest::newVersionLine_data() {
    QTest::addColumn<int>("needUpdate");
    QTest::newRow("no update") << 0;
    QTest::newRow("update") << 1;
}

void CapSetDlgTest::newVersionLine() {
    QFETCH(int, needUpdate);
    // Set before the dialog is built, so the value is there for the constructor to read. The
    // dialog lives on the stack, apart from m_dialog, and is gone before cleanup() ends the
    // session.
    m_session->settings().setNeedUpdate(needUpdate);
    CapSetDlg dialog(*m_session);
    // A child's isVisible() is false as long as its window is hidden, so the dialog has to be
    // shown before the label is checked.
    dialog.show();
    QCOMPARE(dialog.findChild<QLabel *>("newVersionLabel")->isVisible(), needUpdate != 0);
    QVERIFY(dialog.findChild<QPushButton *>("updateButton")->isVisible());
    if (needUpdate)
        saveShot(&dialog, "settings-dialog-update.png");
}

void CapSetDlgTest::idlePictureCancelledOrUnreadableChangesNothing() {
    // QSKIP returns from the function, so the steps below do not run while it stands.
    QSKIP("answering the dialog's file dialog does not work yet under the virtual X server");
    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.png");
    QFile file(broken);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    const QString before = m_session->sources().idlePicture();
    CapSetDlg *dialog = CapSetDlg::openOrRaise(m_dialog, *m_session);
    auto *button = dialog->findChild<QPushButton *>("pictureButton");
    for (const QString &choice : {QString(), broken}) {
        // Answers the file dialog as soon as it is open.
        QTimer answer;
        // Empty again for each choice, so a file dialog that never opened fails the title check.
        QString title;
        connect(&answer, &QTimer::timeout, [&] {
            auto *files = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!files)
                return;
            answer.stop();
            title = files->windowTitle();
            if (choice.isEmpty()) {
                files->reject();
                return;
            }
            files->selectFile(choice);
            // QFileDialog makes accept() protected, while in QDialog it is public, hence the cast.
            static_cast<QDialog *>(files)->accept();
        });
        // Started before the click, because the title check right after click() counts on that
        // call returning only when the file dialog has been answered.
        answer.start(100);
        button->click();
        QCOMPARE(title, QStringLiteral("选择图片"));
        QCOMPARE(m_session->sources().idlePicture(), before);
    }
    QTRY_VERIFY(dialog->findChild<message_widget *>("idlePictureError"));
}

void CapSetDlgTest::updateCheckRunsOffTheGuiThread() {
    // No service is configured in the test home: the check fails, and says so.
    CapSetDlg *dialog = CapSetDlg::openOrRaise(m_dialog, *m_session);
    auto *update = dialog->findChild<QPushButton *>("updateButton");
    QTest::mouseClick(update, Qt::LeftButton);
    // The wait keeps the event loop running, so a result that arrives after the click has returned
    // can still put up its message.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->findChild<message_widget *>("updateCheckError"), 15000);
    // After a failed check the button must be usable for another try, and the failure must not
    // pass for a new version.
    QVERIFY(update->isEnabled());
    QVERIFY(!dialog->findChild<QLabel *>("newVersionLabel")->isVisible());
}

void CapSetDlgTest::secondOpenRaisesTheFirst() {
    CapSetDlg *first = CapSetDlg::openOrRaise(m_dialog, *m_session);
    QCOMPARE(CapSetDlg::openOrRaise(m_dialog, *m_session), first);
    first->findChild<QPushButton *>("closeButton")->click();
    // The first pointer is not touched after its close button was clicked. What counts is that
    // opening again gives a visible dialog.
    QTRY_VERIFY(!CapSetDlg::openOrRaise(m_dialog, *m_session)->isHidden());
}

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    CapSetDlgTest test;
    // qExec() returns the number of failed tests, so the program exits with 0 only when none
    // failed.
    return QTest::qExec(&test, argc, argv);
}

#include "CapSetDlgTest.moc"
