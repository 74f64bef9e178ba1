// The record button's flow, the photo dialog and the question before quitting, on an engine
// with a replayed camera and the real recorder, as a user clicks through them.
#include "EngineTestSupport.h"

#include "engine/StudioSession.h"
#include "platform/AppFolders.h"
#include "ui/output/PhotoFile.h"
#include "ui/output/PhotoWork.h"
#include "ui/output/RecordWork.h"
#include "ui/output/SubmitDlg.h"
#include "ui/widgets/message_widget.h"

#include <QApplication>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace enginetest;

// Drives the record button's flow, the photo dialog and the quit question against one session that
// initTestCase builds and the tests share. Qt Test runs the private slots in declared order, and
// state carries over: the camera, once startRecording has turned it on, stays on for later tests.
// A recording test goes through startRecording, stops the recorder, answers the save dialog or the
// quit question, then waits for recordingKept before it looks at files. Helpers find message
// boxes, list mp4 files and ask ffprobe for a length. Counts of messages and files rely on each
// test leaving nothing open or half stored for the next.
class OutputWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void photoNames_data();
    void photoNames();
    void photoDialogStoresWhatItShows();
    void photoDialogRefusalKeepsItOpen();
    void recordingStoredByName();
    void cancelledSaveKeepsTheRecordingInTheVideoFolder();
    void recordingThatEndsByItselfTurnsTheButtonOff();
    void quitWhileRecordingAsksFirst();
    void sessionEndDoesNotWaitForTheQuitQuestion();
    void recordingWithoutMicrophoneSaysSoOnce();

private:
    void startRecording(RecordWork &work, int ms);
    QFileDialog *waitForSaveDialog(RecordWork &work);

    // A sound server with one microphone, which a test may unplug.
    class Microphone : public AudioSources {
    public:
        // Entries are appended to the caller's list. The flag at the end of an entry marks the
        // monitor of an output, so with the microphone unplugged the list is not empty, yet it
        // holds nothing that counts as a microphone.
        int listServerSources(std::vector<AudioSourceInfo> &out) override {
            if (plugged)
                out.push_back({"test-microphone", "Test microphone", false});
            out.push_back({"test-output.monitor", "Monitor of Test output", true});
            return 0;
        }
        // Answers -1 and leaves the list untouched, so the sources on offer come from
        // listServerSources alone and the machine's real sound hardware cannot change a result.
        int listDriverInputs(std::vector<AudioSourceInfo> &) override { return -1; }
        // Atomic, so a test may flip it while another thread reads the list.
        std::atomic<bool> plugged{true};
    };

    // Shared with the session through makeSession; the test keeps its own pointer so it can unplug
    // the microphone after the session has been built.
    std::shared_ptr<Microphone> m_microphone = std::make_shared<Microphone>();
    FakeStudioWindow m_pictures;
    // Members are destroyed in reverse order: the session goes before m_pictures, whose address it
    // was given in attachWindow. Moving m_pictures below this line would leave the session with a
    // dangling pointer during its destruction.
    std::unique_ptr<StudioSession> m_session;
    std::unique_ptr<QWidget> m_window;
    QTemporaryDir m_dir;
};

namespace {

void saveScreenshot(QWidget &window, const QString &name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    window.grab().save(QStringLiteral(SCREENSHOT_DIR "/") + name);
}

// Hidden boxes are filtered out because allWidgets still lists a closed one until it is deleted.
// The order of that list is unspecified, so first() is meaningful only while a single message is
// open.
QList<message_widget *> openMessages() {
    QList<message_widget *> open;
    for (QWidget *widget : QApplication::allWidgets())
        if (auto *message = qobject_cast<message_widget *>(widget))
            if (message->isVisible())
                open << message;
    return open;
}

// Bare file names, without subfolders. A folder that does not exist gives an empty list, the same
// as one without recordings.
QStringList recordingsIn(const QString &folder) {
    return QDir(folder).entryList({QStringLiteral("*.mp4")}, QDir::Files);
}

QString logFolder() {
    return QString::fromStdString(platform::logFolder());
}

// Seconds of video in the file as ffprobe reads it (-1 when it is no playable video).
double playableSeconds(const QString &path) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                 QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                 QStringLiteral("format=duration"), QStringLiteral("-of"),
                 QStringLiteral("csv=p=0"), path});
    // A missing ffprobe also ends here, since waitForFinished fails for a process that did not
    // start. Callers compare with "> 0.5" or "> 1.0", so -1 fails them without a separate check.
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0)
        return -1;
    bool ok = false;
    // The csv=p=0 option prints the bare value, so output such as "2.466000" plus a newline
    // becomes 2.466 after trimming. Text that is no number, such as "N/A", clears ok and gives -1.
    const double seconds =
        QString::fromLatin1(probe.readAllStandardOutput()).trimmed().toDouble(&ok);
    return ok ? seconds : -1;
}

// Types the name into the dialog's file name field and presses Enter, as a user does.
void chooseFile(QFileDialog *dialog, const QString &path) {
    // fileNameEdit is the object name inside Qt's own file dialog; a native dialog has no such
    // child and would fail the check below. That check returns from this helper alone, so the
    // calling test runs on after a failure.
    auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(field);
    field->setText(path);
    QTest::keyClick(field, Qt::Key_Return);
}

// Without VH_TESTDATA_DIR the image is null and stays null when scaled, which then shows up as a
// failed save in the tests.
QImage portrait() {
    return QImage(QString::fromUtf8(qgetenv("VH_TESTDATA_DIR")) + "/astronaut.png");
}

} // namespace

void OutputWindowsTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    // The replay file stands in for a camera and m_microphone for the sound server, so pictures
    // and sources are the same on each machine.
    m_session = makeSession(
        ReplayVideoIo::fromFile(std::string(VH_CAPTURE_REPLAY_DIR) + "/uvc-webcam.replay"), nullptr,
        m_microphone);
    switchBeautyOff(*m_session);
    m_session->attachWindow(&m_pictures);
    // This is the output size the photo test later expects of the picture in the dialog.
    m_session->initDrawing(640, 480);
    m_window = std::make_unique<QWidget>();
    m_window->resize(900, 640);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void OutputWindowsTest::cleanupTestCase() {
    bool finished = false;
    // Connected before shutdown is called, so the signal cannot be missed however early it comes.
    // The wait keeps running the event loop until the session has reported its end.
    connect(m_session.get(), &StudioSession::shutdownFinished, [&] { finished = true; });
    m_session->shutdown();
    QTRY_VERIFY_WITH_TIMEOUT(finished, 10000);
}

// Qt Test calls this after each test function and after each data row. Tests compare
// openMessages().size() with exact numbers, so a box left open, as after the cancelled save, would
// spoil the next count. The list is a snapshot, so closing while looping is fine.
void OutputWindowsTest::cleanup() {
    for (message_widget *message : openMessages())
        message->close();
}

// An empty error column means the save must succeed; otherwise the column holds the beginning of
// the expected message, and written and format go unused. A known suffix is kept in its own case,
// while an unknown or empty one gets ".jpg" added: "e.txt" becomes "e.txt.jpg" and "f." becomes
// "f..jpg".
void OutputWindowsTest::photoNames_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QString>("error");
    QTest::newRow("png") << "a.png"
                         << "a.png" << QByteArray("png") << "";
    QTest::newRow("no suffix") << "b"
                               << "b.jpg" << QByteArray("jpeg") << "";
    QTest::newRow("upper-case JPG") << "c.JPG"
                                    << "c.JPG" << QByteArray("jpeg") << "";
    QTest::newRow("bmp") << "d.bmp"
                         << "d.bmp" << QByteArray("bmp") << "";
    QTest::newRow("not a picture suffix") << "e.txt"
                                          << "e.txt.jpg" << QByteArray("jpeg") << "";
    QTest::newRow("trailing dot") << "f."
                                  << "f..jpg" << QByteArray("jpeg") << "";
    QTest::newRow("gif cannot be written")
        << "g.gif"
        << "" << QByteArray() << "不支持保存为GIF格式，请选择JPG、PNG或BMP格式！";
    QTest::newRow("folder missing") << "nowhere/h.png"
                                    << "" << QByteArray() << "照片保存失败";
}

void OutputWindowsTest::photoNames() {
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    QFETCH(QByteArray, format);
    QFETCH(QString, error);
    // scaled ignores the aspect ratio by default, so the photo is exactly 320 by 240 whatever the
    // portrait's shape.
    const QImage photo = portrait().scaled(320, 240);
    const PhotoFile::Result result = PhotoFile::save(photo, m_dir.filePath(chosen));
    QCOMPARE(result.ok, error.isEmpty());
    if (!result.ok) {
        // Compared by its beginning, so the message may go on with a detail of the failure.
        QVERIFY2(result.error.startsWith(error), qPrintable(result.error));
        QVERIFY(!QFileInfo::exists(m_dir.filePath(chosen)));
        return;
    }
    QCOMPARE(result.path, m_dir.filePath(written));
    QImageReader reader(result.path);
    // The format comes from the handler that recognised the file's content, so a picture written
    // in another format than its suffix says is caught here.
    QCOMPARE(reader.format(), format);
    QCOMPARE(reader.read().size(), photo.size());
}

void OutputWindowsTest::photoDialogStoresWhatItShows() {
    // The idle picture is the portrait, so the photo is a known picture at the output's size.
    const QString card = m_dir.filePath(QStringLiteral("card.png"));
    // The camera has not been started by any test up to this one, so the idle picture is what the
    // output shows. Moving this test behind one that calls startRecording would put camera frames
    // into the photo.
    QVERIFY(portrait().scaled(640, 480).save(card));
    QCOMPARE(m_session->sources().setIdlePicture(card), 0);
    PhotoWork work(*m_session, m_window.get());
    work.takePhoto();
    // A QPointer, because the dialog may be deleted once the photo is stored; the wait near the
    // end accepts either a deleted or a hidden dialog.
    QPointer<SubmitDlg> dialog = work.dialog();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QCOMPARE(dialog->size(), QSize(337, 368));
    QVERIFY(dialog->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
    // A QImage of its own, so it stays valid for the comparison at the end even when the dialog is
    // gone.
    const QImage shown = dialog->photo();
    QCOMPARE(shown.size(), QSize(640, 480));
    auto *label = dialog->findChild<QLabel *>(QStringLiteral("photoLabel"));
    // The label is half the photo's size in each direction, 320 by 240 against 640 by 480. Storing
    // the preview instead of the photo would therefore fail the comparison at the end.
    QCOMPARE(label->size(), QSize(320, 240));
    saveScreenshot(*dialog, QStringLiteral("photo-dialog.png"));

    // A later frame does not change what is stored.
    QCOMPARE(m_session->sources().setIdlePicture(QString()), -1);
    m_session->sources().showIdlePicture();
    QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("storeButton")),
                      Qt::LeftButton);
    QFileDialog *save = dialog->saveDialog();
    QVERIFY(save);
    QCOMPARE(save->windowTitle(), QStringLiteral("请选择保存路径"));
    // Four digits, then six groups of an underscore and digits, as in "1234_1_2_3_4_5_6.jpg".
    // value(0) gives an empty string when nothing is selected, which fails the match instead of
    // asserting.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}(_\\d+){6}\\.jpg$"))
                .match(QFileInfo(save->selectedFiles().value(0)).fileName())
                .hasMatch());
    // PNG rather than the proposed JPG: it is lossless, so the stored file can be compared pixel
    // by pixel.
    const QString target = m_dir.filePath(QStringLiteral("stored.png"));
    chooseFile(save, target);
    QTRY_VERIFY(dialog.isNull() || !dialog->isVisible());
    const QImage stored(target);
    // Both sides are brought to one format first, because images of different pixel formats can
    // compare unequal even when they look the same.
    QCOMPARE(stored.convertToFormat(QImage::Format_RGB32),
             shown.convertToFormat(QImage::Format_RGB32));
}

void OutputWindowsTest::photoDialogRefusalKeepsItOpen() {
    QImage photo = portrait().scaled(640, 480);
    SubmitDlg dialog(photo);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QVERIFY(!dialog.storeTo(m_dir.filePath(QStringLiteral("moving.gif"))));
    QVERIFY(dialog.isVisible());
    QCOMPARE(openMessages().size(), 1);
    QVERIFY(openMessages().first()->text().contains(QStringLiteral("GIF")));
    saveScreenshot(*openMessages().first(), QStringLiteral("photo-refused.png"));
    // Closed before the second refusal, so that first() below can only be the new message.
    openMessages().first()->close();
    // Nothing can be created under /proc, even by root, so this save fails for any user.
    QVERIFY(!dialog.storeTo(QStringLiteral("/proc/not-here/shot.png")));
    QVERIFY(dialog.isVisible());
    QVERIFY(openMessages().first()->text().startsWith(QStringLiteral("照片保存失败")));
    // Esc is the keyboard's way out.
    dialog.activateWindow();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
}

// Starts a recording and lets it run for ms milliseconds. The camera is started when it is not yet
// running, and recording waits until the camera has become the main source. A failed check leaves
// this helper only, so callers test currentTestFailed before they go on.
void OutputWindowsTest::startRecording(RecordWork &work, int ms) {
    if (!m_session->sources().cameraRunning()) {
        QCOMPARE(m_session->sources().startCamera(), 0);
        QVERIFY(waitFor([&] { return m_session->sources().roles().main == SourceCamera; }, 5000));
    }
    // Created just before toggle and read right after it: activeChanged must come once, within the
    // call itself.
    QSignalSpy active(&work, &RecordWork::activeChanged);
    work.toggle();
    QVERIFY(work.active());
    QCOMPARE(active.size(), 1);
    // qWait keeps the event loop running, so the session's queued work goes on while the time
    // passes.
    QTest::qWait(ms);
}

// The dialog comes some time after the recording is stopped, so this polls for up to five seconds
// with events running. It returns null on a timeout, which callers must check.
QFileDialog *OutputWindowsTest::waitForSaveDialog(RecordWork &work) {
    if (!QTest::qWaitFor([&] { return work.saveDialog() && work.saveDialog()->isVisible(); }, 5000))
        return nullptr;
    return work.saveDialog();
}

void OutputWindowsTest::recordingStoredByName() {
    RecordWork work(*m_session, m_window.get());
    startRecording(work, 2500);
    if (QTest::currentTestFailed())
        return;
    // The button goes off at once, while the save dialog appears later.
    work.toggle();
    QVERIFY(!work.active());
    QFileDialog *save = waitForSaveDialog(work);
    QVERIFY(save);
    QCOMPARE(save->windowTitle(), QStringLiteral("请选择保存路径"));
    QCOMPARE(QDir(save->directory()).absolutePath(),
             QDir(RecordWork::videoFolder()).absolutePath());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}(_\\d+){6}\\.mp4$"))
                .match(QFileInfo(save->selectedFiles().value(0)).fileName())
                .hasMatch());
    saveScreenshot(*save, QStringLiteral("record-save-dialog.png"));
    // The spy must exist before the name is entered, or a quick store could emit the signal
    // unseen.
    QSignalSpy kept(&work, &RecordWork::recordingKept);
    // Entered without a suffix; the file is expected as "show.mp4".
    chooseFile(save, m_dir.filePath(QStringLiteral("show")));
    QVERIFY(kept.wait(20000));
    const QString target = m_dir.filePath(QStringLiteral("show.mp4"));
    QCOMPARE(kept.first().at(0).value<StoreOutcome>(), StoreOutcome::Stored);
    QCOMPARE(kept.first().at(1).toString(), target);
    QVERIFY(playableSeconds(target) > 1.0);
    // Storing must not leave an mp4 behind in the log folder.
    QVERIFY(recordingsIn(logFolder()).isEmpty());
    QVERIFY(openMessages().isEmpty());
}

void OutputWindowsTest::cancelledSaveKeepsTheRecordingInTheVideoFolder() {
    RecordWork work(*m_session, m_window.get());
    // The folder may already hold recordings, so the test compares against this count instead of
    // expecting a single file.
    const QStringList before = recordingsIn(RecordWork::videoFolder());
    startRecording(work, 1500);
    if (QTest::currentTestFailed())
        return;
    work.toggle();
    QFileDialog *save = waitForSaveDialog(work);
    QVERIFY(save);
    // Read before the reject, while the dialog is sure to exist; the kept file is expected under
    // this very name.
    const QString proposed = QFileInfo(save->selectedFiles().value(0)).fileName();
    QSignalSpy kept(&work, &RecordWork::recordingKept);
    save->reject();
    QVERIFY(kept.wait(20000));
    const QString location = QDir(RecordWork::videoFolder()).filePath(proposed);
    QCOMPARE(kept.first().at(0).value<StoreOutcome>(), StoreOutcome::Stored);
    QCOMPARE(kept.first().at(1).toString(), location);
    QVERIFY(playableSeconds(location) > 0.5);
    QCOMPARE(recordingsIn(RecordWork::videoFolder()).size(), before.size() + 1);
    QVERIFY(recordingsIn(logFolder()).isEmpty());
    QTRY_COMPARE(openMessages().size(), 1);
    QVERIFY(openMessages().first()->text().contains(
        QStringLiteral("~/Documents/VantorelleBanlv/Video/") + proposed));
    saveScreenshot(*openMessages().first(), QStringLiteral("record-kept-message.png"));
}

void OutputWindowsTest::recordingThatEndsByItselfTurnsTheButtonOff() {
    RecordWork work(*m_session, m_window.get());
    startRecording(work, 1500);
    if (QTest::currentTestFailed())
        return;
    // Created after startRecording, so the first signal it holds is the change to off, not the one
    // from the start.
    QSignalSpy active(&work, &RecordWork::activeChanged);
    // The recorder stops without the button being pressed, as when the disk fills up.
    m_session->recorder().stopRecording();
    QVERIFY(active.wait(10000));
    QCOMPARE(active.first().first().toBool(), false);
    QVERIFY(!work.active());
    QTRY_COMPARE(openMessages().size(), 1);
    QVERIFY(openMessages().first()->text().startsWith(QStringLiteral("录制已停止")));
    QFileDialog *save = waitForSaveDialog(work);
    QVERIFY(save);
    // Closed so that the message found after the second recording cannot be this one.
    openMessages().first()->close();
    QSignalSpy kept(&work, &RecordWork::recordingKept);
    const QString target = m_dir.filePath(QStringLiteral("rescued.mp4"));
    chooseFile(save, target);
    QVERIFY(kept.wait(20000));
    QVERIFY(playableSeconds(target) > 0.5);

    // The next press starts a new recording rather than stopping a finished one.
    startRecording(work, 300);
    QVERIFY(m_session->recorder().recording());
    // A reason from the recorder is passed on to the user.
    emit m_session->recordingEnded(RecordingEnd::Failed, QStringLiteral("No space left on device"));
    // The signal was emitted by hand, so the button is off although the recorder is still running.
    // That is why stopRecording has to follow below: it ends the file and brings up the save
    // dialog.
    QVERIFY(!work.active());
    QTRY_VERIFY(!openMessages().isEmpty());
    QVERIFY(openMessages().first()->text().contains(QStringLiteral("No space left on device")));
    saveScreenshot(*openMessages().first(), QStringLiteral("record-ended-message.png"));
    m_session->recorder().stopRecording();
    save = waitForSaveDialog(work);
    QVERIFY(save);
    QSignalSpy keptAgain(&work, &RecordWork::recordingKept);
    save->reject();
    // Waits until the file has reached the video folder; arriving later, it could upset the next
    // test's count of recordings there.
    QVERIFY(keptAgain.wait(20000));
}

void OutputWindowsTest::quitWhileRecordingAsksFirst() {
    RecordWork work(*m_session, m_window.get());
    QVERIFY(work.askBeforeQuit()); // nothing runs: quit at once
    startRecording(work, 1500);
    if (QTest::currentTestFailed())
        return;
    QSignalSpy approved(&work, &RecordWork::quitApproved);
    // False means "not yet": the question is now open, and the answer arrives later through
    // quitApproved.
    QVERIFY(!work.askBeforeQuit());
    QPointer<RecordQuitDlg> question = work.quitQuestion();
    QVERIFY(question);
    QVERIFY(QTest::qWaitForWindowExposed(question));
    saveScreenshot(*question, QStringLiteral("record-quit-question.png"));
    QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("stayButton")),
                      Qt::LeftButton);
    // The dialog is deleted from the event loop rather than inside the click, hence the retry.
    QTRY_VERIFY(question.isNull());
    QVERIFY(work.active());
    QVERIFY(m_session->recorder().recording());
    QCOMPARE(approved.size(), 0);

    const QStringList before = recordingsIn(RecordWork::videoFolder());
    QVERIFY(!work.askBeforeQuit());
    question = work.quitQuestion();
    QVERIFY(question);
    QSignalSpy kept(&work, &RecordWork::recordingKept);
    QTest::mouseClick(question->findChild<QPushButton *>(QStringLiteral("quitButton")),
                      Qt::LeftButton);
    // Approval comes within the click, before the recording is stored; recordingKept is awaited
    // separately below.
    QCOMPARE(approved.size(), 1);
    QVERIFY(!work.active());
    QVERIFY(kept.wait(20000));
    QCOMPARE(recordingsIn(RecordWork::videoFolder()).size(), before.size() + 1);
    QVERIFY(recordingsIn(logFolder()).isEmpty());
    // No save dialog is answered on this path, so the file's place is taken from the signal's
    // second argument.
    QVERIFY(playableSeconds(kept.first().at(1).toString()) > 0.5);
    QVERIFY(openMessages().isEmpty());
}

// A logout (SIGTERM) while the quit question is open, or while a recording runs without one:
// nobody answers, so the recording stops, is kept in the video folder, and quitting goes on.
void OutputWindowsTest::sessionEndDoesNotWaitForTheQuitQuestion() {
    for (bool questionOpen : {true, false}) {
        RecordWork work(*m_session, m_window.get());
        startRecording(work, 1500);
        if (QTest::currentTestFailed())
            return;
        QSignalSpy approved(&work, &RecordWork::quitApproved);
        QSignalSpy kept(&work, &RecordWork::recordingKept);
        QPointer<RecordQuitDlg> question;
        if (questionOpen) {
            QVERIFY(!work.askBeforeQuit());
            question = work.quitQuestion();
            QVERIFY(question);
        }
        const QStringList before = recordingsIn(RecordWork::videoFolder());
        // Has to approve the quit by itself, with or without a question on screen, and take down
        // an open one.
        work.keepForQuit();
        QCOMPARE(approved.size(), 1);
        QVERIFY(!work.active());
        // In the round without a question the pointer was null from the start, so this passes at
        // once.
        QTRY_VERIFY(question.isNull());
        QVERIFY(kept.wait(20000));
        QCOMPARE(recordingsIn(RecordWork::videoFolder()).size(), before.size() + 1);
        // With the recording stored there is nothing left to ask about, so quitting is free again.
        QVERIFY(work.askBeforeQuit());
    }
}

int main(int argc, char *argv[]) {
    // Must come before the test object, whose members include a widget. Locals are destroyed in
    // reverse, so the widget and the session are gone before the application is.
    QApplication app(argc, argv);
    OutputWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

// Unplugged, the first recording of a run says it will be silent (a monitor of an output is no
// microphone); the next ones do not repeat it, and the recordings themselves go on.
void OutputWindowsTest::recordingWithoutMicrophoneSaysSoOnce() {
    m_microphone->plugged = false;
    RecordWork work(*m_session, m_window.get());
    // A failed check inside the lambda returns from the lambda alone, not from the test.
    const auto recordAndStore = [&](const QString &name) {
        startRecording(work, 800);
        if (QTest::currentTestFailed())
            return;
        work.toggle();
        QFileDialog *save = waitForSaveDialog(work);
        QVERIFY(save);
        QSignalSpy kept(&work, &RecordWork::recordingKept);
        chooseFile(save, m_dir.filePath(name));
        QVERIFY(kept.wait(20000));
        QCOMPARE(kept.first().at(0).value<StoreOutcome>(), StoreOutcome::Stored);
    };
    recordAndStore(QStringLiteral("silent1"));
    QCOMPARE(openMessages().size(), 1);
    QCOMPARE(openMessages().first()->text(),
             QStringLiteral("没有检测到麦克风，这段录像将没有声音。"));
    saveScreenshot(*openMessages().first(), QStringLiteral("record-no-microphone.png"));
    // Closed before the second recording, so that an empty list afterwards shows that no second
    // warning was raised.
    openMessages().first()->close();
    recordAndStore(QStringLiteral("silent2"));
    QVERIFY(openMessages().isEmpty());
    m_microphone->plugged = true;
}

#include "OutputWindowsTest.moc"
