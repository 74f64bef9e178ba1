// The whole program as a user meets it, in one process: from an empty home folder through the
// guide, the first settings, the camera with every kind of effect, a recording, a photo, a sound
// effect and the region capture, to quitting; then a second start that goes straight to the
// studio with the same choices. Screenshots of every step go to test-output/session.
#include "engine/StudioSession.h"
#include "platform/Log.h"
#include "resources/ArtPixmap.h"
#include "ui/StudioWindowFactory.h"
#include "ui/dialogs/CapSetDlg.h"
#include "ui/guide/WelcomeWidget.h"
#include "ui/main/LeftBottomWidget.h"
#include "ui/main/MainWidget.h"
#include "ui/output/RecordWork.h"
#include "ui/output/SubmitDlg.h"
#include "ui/panels/GuajianLayerWidget.h"
#include "ui/panels/GuajianWidget.h"
#include "ui/panels/ItemWidget.h"
#include "ui/panels/MeihuaWidget.h"
#include "ui/panels/SliderWidget.h"
#include "ui/panels/TieTuWidget.h"
#include "ui/panels/ZimuWidget.h"
#include "ui/panels/ZnlvjingWidget.h"
#include "ui/sound/yinxiao_widget.h"
#include "ui/style/StudioStyle.h"
#include "ui/widgets/PushButton.h"

#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

QString homePath(const QString &relative) {
    return QDir::home().filePath(relative);
}

QString configText() {
    QFile file(homePath(QStringLiteral(".config/VantorelleBanlv/Config/config.ini")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

template <typename T> T *openTopLevel() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

void shot(QWidget *widget, const char *name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    // The pointer rests outside the windows: no tile shows its hover look.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    QTest::qWait(400); // a few more frames of the camera, effects settled, on the preview
    QVERIFY(widget->grab().save(QStringLiteral(SCREENSHOT_DIR "/") + QLatin1String(name)));
}

void shotScreen(const char *name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QTest::qWait(100);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(
        QStringLiteral(SCREENSHOT_DIR "/") + QLatin1String(name)));
}

// Strongly blue pixels in an area of a picture: the prop's colour, found nowhere near the head
// in the face clip itself.
int bluePixels(const QImage &picture, const QRect &area) {
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = area.top(); y <= area.bottom() && y < rgb.height(); y += 2)
        for (int x = area.left(); x <= area.right() && x < rgb.width(); x += 2) {
            const QRgb p = rgb.pixel(x, y);
            count += qBlue(p) > 170 && qBlue(p) > qRed(p) + 80 ? 1 : 0;
        }
    return count;
}

// This run's diagnostic log.
QString runLog() {
    QFile log(QString::fromStdString(logFolder()) +
              QStringLiteral("/TorvaneLog_%1.log").arg(logSlot()));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// What ffprobe says of a video: "width,height" of the first picture stream and the length.
struct Probe {
    QSize size;
    double seconds = 0;
};
Probe probe(const QString &file) {
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-select_streams", "v:0", "-show_entries",
                   "stream=width,height:format=duration", "-of", "default=noprint_wrappers=1",
                   file});
    Probe result;
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return result;
    for (const QString &line : QString::fromUtf8(ffprobe.readAllStandardOutput()).split('\n')) {
        const QString value = line.section('=', 1);
        if (line.startsWith(QLatin1String("width=")))
            result.size.setWidth(value.toInt());
        else if (line.startsWith(QLatin1String("height=")))
            result.size.setHeight(value.toInt());
        else if (line.startsWith(QLatin1String("duration=")))
            result.seconds = value.toDouble();
    }
    return result;
}

// An engine and its session as the program makes them: the machine's cameras plus the file
// camera, the data folder as the working folder.
struct Program {
    Program() {
        QDir::setCurrent(QString::fromLocal8Bit(qgetenv("VH_DATA_DIR")));
        session = std::make_unique<StudioSession>();
    }
    // The studio's quit path: close, then wait for the session to end every worker.
    void quit(MainWidget *studio, bool *clean) {
        QSignalSpy finished(session.get(), &StudioSession::shutdownFinished);
        studio->close();
        // Polled: the application has been told to quit and nested event loops return at once.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 15000);
        *clean = finished.first().at(0).toBool();
    }
    std::unique_ptr<StudioSession> session;
};

const QString kSubtitle = QStringLiteral("hello 你好");

// Set in the process that plays the second start.
const char kSecondStart[] = "VH_SESSION_SECOND_START";
bool secondStart() {
    return !qEnvironmentVariableIsEmpty(kSecondStart);
}

} // namespace

class WholeSessionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void firstStartToQuit();
    void secondStartRestoresTheChoices();

private:
    void chooseEffects(StudioSession &session, MainWidget *studio);
    QString recordFiveSeconds(Program &program, MainWidget *studio);
    QString takePhoto(MainWidget *studio);
    void playSound(MainWidget *studio);
    void regionCapture(Program &program, MainWidget *studio);
    QString m_recording;
    double m_recordedSpan = 0; // seconds between the recording running and the stop click
    QString m_photo;
    bool m_firstDone = false;
};

void WholeSessionTest::initTestCase() {
    const QString clip = QString::fromLocal8Bit(qgetenv("VH_FACE_CLIP"));
    if (clip.isEmpty() || !QFileInfo::exists(clip))
        QSKIP("the face clip is not built (ffmpeg missing)");
    qputenv("VH_CAMERA_FILE", clip.toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    if (!secondStart()) {
        QDir(homePath(QStringLiteral(".config"))).removeRecursively();
        QDir(QDir::tempPath() + QStringLiteral("/session-out")).removeRecursively();
        QDir().mkpath(QDir::tempPath() + QStringLiteral("/session-out"));
    }
    ArtPixmap::registerCollection();
    StudioStyle::apply(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
}

void WholeSessionTest::firstStartToQuit() {
    if (secondStart())
        QSKIP("this process plays the second start");
    Program program;
    QVERIFY(program.session->codecLibraryLoaded());
    QVERIFY(program.session->settings().welcomeWanted());
    StudioWindowFactory windows(*program.session);
    QPointer<QWidget> first = windows.createFirstWindow();
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first));

    // The guide: "下一步" slides to the second page, "我知道了" opens the studio.
    auto *guide = qobject_cast<WelcomeWidget *>(first.data());
    QVERIFY(guide);
    shot(guide, "01-guide-first-page.png");
    QTest::mouseClick(guide->findChild<QPushButton *>(QStringLiteral("nextButton")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(guide->page() == 2 && guide->idle(), 10000);
    shot(guide, "02-guide-second-page.png");
    QTest::mouseClick(guide->findChild<QPushButton *>(QStringLiteral("iknowButton")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(windows.currentMainWindow() != nullptr, 10000);
    QPointer<MainWidget> studio = qobject_cast<MainWidget *>(windows.currentMainWindow());
    QVERIFY(studio);
    QVERIFY(QTest::qWaitForWindowExposed(studio));
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull() || !first->isVisible(), 10000);

    // The first start opens the settings: the file camera at 1280 x 720.
    QTRY_VERIFY_WITH_TIMEOUT(openTopLevel<CapSetDlg>(), 10000);
    CapSetDlg *settings = openTopLevel<CapSetDlg>();
    shot(studio, "03-studio-first-start.png");
    shot(settings, "04-settings-opened.png");
    const int camera =
        settings->cameraCombo()->findText(QStringLiteral("File camera"), Qt::MatchStartsWith);
    QVERIFY2(camera >= 0, "the file camera is not offered");
    settings->cameraCombo()->setCurrentIndex(camera);
    const int size = settings->sizeCombo()->findText(QStringLiteral("1280 x 720"));
    QVERIFY2(size >= 0, qPrintable("the file camera offers no 1280 x 720 size; it offers: " + [&] {
                 QStringList all;
                 for (int i = 0; i < settings->sizeCombo()->count(); ++i)
                     all << settings->sizeCombo()->itemText(i);
                 return all.join(", ");
             }()));
    settings->sizeCombo()->setCurrentIndex(size);
    shot(settings, "05-settings-chosen.png");
    QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("closeButton")),
                      Qt::LeftButton);
    QTRY_VERIFY(!openTopLevel<CapSetDlg>());

    // The camera shows the face clip at the chosen size.
    QTest::mouseClick(studio->findChild<PushButton *>(QStringLiteral("cameraButton")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(program.session->sources().cameraRunning(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(program.session->outputView().snapshot().size(), QSize(1280, 720),
                              15000);
    shot(studio, "06-camera-on.png");

    // Each step stops the session where it failed.
    chooseEffects(*program.session, studio);
    if (!QTest::currentTestFailed())
        m_recording = recordFiveSeconds(program, studio);
    if (!QTest::currentTestFailed())
        m_photo = takePhoto(studio);
    if (!QTest::currentTestFailed())
        playSound(studio);
    if (!QTest::currentTestFailed())
        regionCapture(program, studio);
    if (QTest::currentTestFailed())
        return;

    bool clean = false;
    program.quit(studio, &clean);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(clean, "a worker did not end in time at quit");
    QVERIFY(program.session->allWorkersEnded());
    QVERIFY(!studio->isVisible());

    // What the session left behind.
    const QString config = configText();
    for (const char *line : {"CapName=File camera", "CapOutWidth=1280", "CapOutHeight=720",
                             "blur_level=500", "filter=sakura", "headIndex=11"})
        QVERIFY2(config.contains(QLatin1String(line)), line);
    QVERIFY2(config.contains(QStringLiteral("zimu_text=") + kSubtitle), qPrintable(config));

    QVERIFY(QFileInfo::exists(m_recording));
    const Probe video = probe(m_recording);
    // The recorder always encodes at 640 x 480, whatever the output size.
    QCOMPARE(video.size, QSize(640, 480));
    // Measured against the span the test really waited: a loaded machine stretches it.
    QVERIFY2(
        video.seconds > m_recordedSpan - 1.5 && video.seconds < m_recordedSpan + 2.5,
        qPrintable(QStringLiteral("%1 s recorded in %2 s").arg(video.seconds).arg(m_recordedSpan)));
    QVERIFY(QFileInfo(m_photo).size() > 0);
    QVERIFY(!QImage(m_photo).isNull());

    const QString logText = runLog();
    QVERIFY2(!logText.isEmpty(), "no log of this run");
    for (const char *milestone :
         {"capture manager 构造函数 successfully", "camera initial successfully!",
          "start play thread", "record work start:", "start luxiang", "luxiang  stop",
          "record work  stop", "start  store   video", "stop  store  video",
          "start play screen thread", "load prop data."})
        QVERIFY2(logText.contains(QString::fromUtf8(milestone)), milestone);

    // The windows go before the session that feeds them, as at the program's end.
    delete studio.data();
    delete first.data();
    m_firstDone = true;
}

void WholeSessionTest::chooseEffects(StudioSession &session, MainWidget *studio) {
    if (!studio->rightShown())
        studio->ProcessRightWidget();
    auto click = [studio](const char *name) {
        auto *button = studio->findChild<QWidget *>(QLatin1String(name));
        QVERIFY2(button, name);
        QTest::mouseClick(button, Qt::LeftButton);
    };
    // Beauty and a filter.
    click("pictureSwitch");
    click("beautyTab");
    auto *beauty = studio->findChild<MeihuaWidget *>();
    beauty->sliders()->slider(1)->setValue(500);
    QTest::mouseClick(beauty->filters()->findChild<QPushButton *>(QStringLiteral("filterNext")),
                      Qt::LeftButton);
    QCOMPARE(beauty->filters()->tile(3)->caption(), QStringLiteral("樱花"));
    QTest::mouseClick(beauty->filters()->tile(3), Qt::LeftButton);
    shot(studio, "07-beauty-and-filter.png");
    // A prop.
    click("propTab");
    auto *props = studio->findChild<TieTuWidget *>();
    QCOMPARE(props->tile(10)->caption(), QStringLiteral("海豚"));
    QTest::mouseClick(props->tile(10), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(
        bluePixels(session.outputView().snapshot(), QRect(300, 60, 480, 200)) > 400, 30000);
    shot(studio, "08-prop.png");
    // Two pendants.
    click("pendantTab");
    auto *pendants = studio->findChild<GuajianWidget *>();
    QTest::mouseClick(pendants->tile(0), Qt::LeftButton);
    QTest::mouseClick(pendants->tile(2), Qt::LeftButton);
    QCOMPARE(pendants->activeNames().size(), 2);
    shot(studio, "09-two-pendants.png");
    // A subtitle, switched on.
    click("effectSwitch");
    click("subtitleTab");
    auto *subtitle = studio->findChild<ZimuWidget *>();
    auto *text = subtitle->findChild<QTextEdit *>(QStringLiteral("subtitleText"));
    // The page comes with a welcome line: the user replaces it.
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(text, QStringLiteral("hello "));
    // Chinese arrives as text from the input method, not as key codes.
    QTest::sendKeyEvent(QTest::Click, text, Qt::Key_unknown, QStringLiteral("你好"),
                        Qt::NoModifier);
    QTest::mouseClick(subtitle->findChild<QPushButton *>(QStringLiteral("subtitleSwitch")),
                      Qt::LeftButton);
    shot(studio, "10-subtitle.png");
}

QString WholeSessionTest::recordFiveSeconds(Program &program, MainWidget *studio) {
    auto *record = studio->findChild<PushButton *>(QStringLiteral("recordButton"));
    QTest::mouseClick(record, Qt::LeftButton);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(program.session->recorder().recording(), 10000); }();
    if (!program.session->recorder().recording())
        return QString();
    QElapsedTimer span;
    span.start();
    QTest::qWait(5000); // the length of the recording
    shot(studio, "11-recording.png");
    QTest::mouseClick(record, Qt::LeftButton);
    m_recordedSpan = span.elapsed() / 1000.0;
    RecordWork *flow = studio->toolBar()->recordFlow();
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(flow->saveDialog() && flow->saveDialog()->isVisible(), 30000);
    }();
    QFileDialog *save = flow->saveDialog();
    if (!save)
        return QString();
    shotScreen("12-recording-save-dialog.png");
    QSignalSpy kept(flow, &RecordWork::recordingKept);
    const QString target = QDir::tempPath() + QStringLiteral("/session-out/session-recording.mp4");
    save->selectFile(target);
    static_cast<QDialog *>(save)->accept(); // as the dialog's save button does
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!kept.isEmpty(), 30000); }();
    return kept.isEmpty() ? QString() : kept.first().at(1).toString();
}

QString WholeSessionTest::takePhoto(MainWidget *studio) {
    QTest::mouseClick(studio->findChild<PushButton *>(QStringLiteral("photoButton")),
                      Qt::LeftButton);
    [&] { QTRY_VERIFY_WITH_TIMEOUT(openTopLevel<SubmitDlg>(), 10000); }();
    SubmitDlg *submit = openTopLevel<SubmitDlg>();
    if (!submit)
        return QString();
    shot(submit, "13-photo.png");
    QSignalSpy stored(submit, &SubmitDlg::stored);
    QTest::mouseClick(submit->findChild<QPushButton *>(QStringLiteral("storeButton")),
                      Qt::LeftButton);
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(submit->saveDialog() && submit->saveDialog()->isVisible(), 10000);
    }();
    submit->saveDialog()->selectFile(QDir::tempPath() +
                                     QStringLiteral("/session-out/session-photo.png"));
    static_cast<QDialog *>(submit->saveDialog())->accept();
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!stored.isEmpty(), 10000); }();
    return stored.isEmpty() ? QString() : stored.first().at(0).toString();
}

void WholeSessionTest::playSound(MainWidget *studio) {
    QTest::mouseClick(studio->findChild<PushButton *>(QStringLiteral("soundButton")),
                      Qt::LeftButton);
    QTRY_VERIFY(openTopLevel<yinxiao_widget>());
    yinxiao_widget *board = openTopLevel<yinxiao_widget>();
    QTest::mouseClick(board->findChild<QPushButton *>(QStringLiteral("pushButton_1")),
                      Qt::LeftButton);
    auto *bar = board->findChild<QProgressBar *>(QStringLiteral("playingBar"));
    QTRY_VERIFY(bar->isVisible());
    shot(board, "14-sound-board-playing.png");
    board->close();
}

void WholeSessionTest::regionCapture(Program &program, MainWidget *studio) {
    LeftBottomWidget *bar = studio->toolBar();
    QTest::mouseClick(bar->screenButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(program.session->sources().screenRunning(), 10000);
    QVERIFY(bar->regionCaptureActive());
    shotScreen("15-region-capture.png");
    QTest::mouseClick(bar->screenButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!program.session->sources().screenRunning(), 10000);
    QVERIFY(!bar->regionCaptureActive());
    shot(studio, "16-region-closed.png");
}

// The second start is a new process on the same home folder, like a user starting the program
// again: this test program runs itself with only this step.
void WholeSessionTest::secondStartRestoresTheChoices() {
    if (!secondStart()) {
        if (!m_firstDone)
            QSKIP("the first start did not finish");
        QProcess again;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(kSecondStart), QStringLiteral("1"));
        again.setProcessEnvironment(environment);
        again.setProcessChannelMode(QProcess::ForwardedChannels);
        again.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("secondStartRestoresTheChoices")});
        QVERIFY(again.waitForFinished(180000));
        QCOMPARE(again.exitStatus(), QProcess::NormalExit);
        QCOMPARE(again.exitCode(), 0);
        return;
    }
    Program program;
    QVERIFY(!program.session->settings().welcomeWanted());
    QVERIFY(!program.session->settings().firstRun());
    StudioWindowFactory windows(*program.session);
    QPointer<QWidget> first = windows.createFirstWindow();
    auto *studio = qobject_cast<MainWidget *>(first.data());
    QVERIFY2(studio, "the second start did not open the studio");
    studio->show();
    QVERIFY(QTest::qWaitForWindowExposed(studio));
    QCoreApplication::processEvents();
    QVERIFY(!openTopLevel<CapSetDlg>());
    QVERIFY(!openTopLevel<WelcomeWidget>());

    auto *beauty = studio->findChild<MeihuaWidget *>();
    QCOMPARE(beauty->sliders()->slider(1)->value(), 500);
    QCOMPARE(program.session->effects().filters(), std::vector<std::string>{"sakura"});
    QCOMPARE(program.session->effects().prop(), 11);
    // The pendants come back listed, marked and with their handles on the preview.
    auto *pendants = studio->findChild<GuajianWidget *>();
    QCOMPARE(pendants->activeNames(), QStringList({"dianguanzhu", "baobao"}));
    QVERIFY(pendants->slot(1)->isVisibleTo(pendants));
    QVERIFY(pendants->tile(0)->selected() && pendants->tile(2)->selected());
    QCOMPARE(program.session->effects().pendantsOnAir(), (std::vector<int>{0, 2}));
    QCOMPARE(studio->findChildren<GuajianLayerWidget *>().size(), 2);
    QCOMPARE(studio->findChild<ZimuWidget *>()
                 ->findChild<QTextEdit *>(QStringLiteral("subtitleText"))
                 ->toPlainText(),
             kSubtitle);
    QPointer<CapSetDlg> settingsDialog;
    CapSetDlg *settings = CapSetDlg::openOrRaise(settingsDialog, *program.session);
    QVERIFY(settings->cameraCombo()->currentText().startsWith(QStringLiteral("File camera")));
    QCOMPARE(settings->sizeCombo()->currentText(), QStringLiteral("1280 x 720"));
    shot(settings, "17-second-start-settings.png");
    settings->close();

    QTest::mouseClick(studio->findChild<PushButton *>(QStringLiteral("cameraButton")),
                      Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(program.session->sources().cameraRunning(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(program.session->outputView().snapshot().size(), QSize(1280, 720),
                              15000);
    // The restored prop is loaded by the camera loop on its first frames.
    // The restored prop (the blue dolphin hat over the head) is drawn once its bundle is loaded.
    QTRY_VERIFY_WITH_TIMEOUT(
        bluePixels(program.session->outputView().snapshot(), QRect(300, 60, 480, 200)) > 400,
        30000);
    shot(studio, "18-second-start-camera.png");

    bool clean = false;
    program.quit(studio, &clean);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(clean);
    QVERIFY(program.session->allWorkersEnded());
    delete first.data();
}

QTEST_MAIN(WholeSessionTest)
#include "WholeSessionTest.moc"
