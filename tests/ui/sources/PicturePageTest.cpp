// The picture page and the slideshow on a real session: the list with its thumbnails, play and
// stop, the slides reaching the feed a second apart, and the ways a show ends.
#include "EngineTestSupport.h"
#include "FeedReader.h"

#include "engine/FrameFeed.h"
#include "engine/StudioSession.h"
#include "ui/sources/PictureLoader.h"
#include "ui/sources/SlideShow.h"
#include "ui/sources/TuPianWidget.h"
#include "ui/widgets/PushButton.h"

#include <QFileDialog>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <filesystem>

using namespace enginetest;

namespace {

// A closed message can stay in the list of top-level widgets while hidden, so only visible ones
// count.
int unreadableMessages() {
    int open = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("unreadablePictureMessage") &&
            widget->isVisible())
            ++open;
    return open;
}

// topLevelWidgets returns a list of its own, so closing windows does not disturb the loop.
void closeUnreadableMessages() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("unreadablePictureMessage"))
            widget->close();
}

// Allows each channel to be off by up to 15, as JPEG coding and scaling shift colours slightly: a
// red of 205 still matches 220, while 204 does not. Alpha is not compared.
bool alike(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) < 16 && std::abs(a.green() - b.green()) < 16 &&
           std::abs(a.blue() - b.blue()) < 16;
}

} // namespace

// The image files are made once for the whole class, while session, page and show are built anew
// for each test by init and taken down by cleanup. The page and the show are separate objects
// joined only by the signal connections made in init.
class PicturePageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void playWithAnEmptyListStartsNothing();
    void showRunsThePicturesInTurnThroughTheFeed();
    void clearEndsTheShowAndTheFeedKeepsTheIdlePicture();
    void playStopsAShowWhoseListWasEmptied();
    void buttonLooks();
    void showSkipsPicturesItCannotRead();
    void playWithOnlyUnreadablePicturesSaysWhy();

private:
    // The feed's picture is 640 by 480 with three bytes a pixel in the order blue, green, red, and
    // its bottom row comes first. For (320, 240) the row in memory is 479 - 240 = 239, so the
    // offset is (239 * 640 + 320) * 3 = 459840. x must be below 640 and y below 480.
    QColor feedPixel(int x, int y) {
        const FeedReader feed;
        const unsigned char *p = feed.picture640() + ((479 - y) * 640 + x) * 3;
        return QColor(p[2], p[1], p[0]);
    }
    // Gives null for a name the page does not have, and the callers use the result unchecked, so
    // names must match the page's object names.
    PushButton *button(const char *name) { return m_page->findChild<PushButton *>(name); }
    void addThree();

    QTemporaryDir m_dir;
    // m_broken names a file that exists but holds no image; m_missing names one that is never
    // written.
    QString m_red, m_portrait, m_broken, m_missing;
    // Declared before the session, which is given its address: members are destroyed in reverse
    // order, so the window outlives the session.
    FakeStudioWindow m_window;
    std::unique_ptr<StudioSession> m_session;
    std::unique_ptr<TuPianWidget> m_page;
    std::unique_ptr<SlideShow> m_show;
};

void PicturePageTest::initTestCase() {
    // Same shape as the feed's frame, so the red reaches every edge; the portrait below is taller
    // than wide and leaves bars at its sides.
    QImage red(640, 480, QImage::Format_RGB32);
    red.fill(QColor(220, 30, 30));
    m_red = m_dir.filePath("red.png");
    QVERIFY(red.save(m_red));
    QImage portrait(480, 640, QImage::Format_RGB32);
    portrait.fill(QColor(30, 40, 210));
    m_portrait = m_dir.filePath("portrait.jpg");
    QVERIFY(portrait.save(m_portrait, "JPEG", 95));
    m_broken = m_dir.filePath("broken.png");
    QFile broken(m_broken);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("no picture here");
    broken.close();
    m_missing = m_dir.filePath("gone.png");
}

void PicturePageTest::init() {
    // Comes before the session is made, so that no settings written during an earlier test are
    // there for it to load.
    std::filesystem::remove_all(homeFolder() + "/.config");
    m_session = makeSession(
        ReplayVideoIo::fromFile(std::string(VH_CAPTURE_REPLAY_DIR) + "/uvc-webcam.replay"));
    switchBeautyOff(*m_session);
    m_session->attachWindow(&m_window);
    m_session->initDrawing(640, 480);
    m_page = std::make_unique<TuPianWidget>(*m_session);
    m_show = std::make_unique<SlideShow>(*m_session);
    // These two connections carry play and stop from the page to the show. They are direct calls
    // within one thread, so the show has already reacted when a simulated click returns.
    connect(m_page.get(), &TuPianWidget::startTimer, m_show.get(), &SlideShow::startPic);
    connect(m_page.get(), &TuPianWidget::stopTimer, m_show.get(), &SlideShow::stopPic);
    m_page->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_page.get()));
}

// The show and the page go first because both were built on the session; the session is released
// only once it has reported the end of its shutdown.
void PicturePageTest::cleanup() {
    closeUnreadableMessages();
    m_show.reset();
    m_page.reset();
    // Set up before shutdown is called, so that a signal sent during that call is recorded too.
    QSignalSpy done(m_session.get(), &StudioSession::shutdownFinished);
    m_session->shutdown();
    // wait only notices a signal that arrives after it begins. If the signal came during shutdown
    // itself, wait times out and the count of 1 settles the matter.
    QVERIFY(done.wait(10000) || done.count() == 1);
    m_session.reset();
}

// Adds four paths, two readable and two not. After the loader is idle, its results may still be
// queued as events, so these are processed before a test looks at the rows.
void PicturePageTest::addThree() {
    m_page->addPictures({m_red, m_portrait, m_broken, m_missing});
    m_page->thumbnailLoader().waitForIdle();
    QCoreApplication::processEvents();
}

void PicturePageTest::playWithAnEmptyListStartsNothing() {
    QSignalSpy started(m_page.get(), &TuPianWidget::startTimer);
    QTest::mouseClick(button("picturePlayButton"), Qt::LeftButton);
    // The page does not even ask for a show, and the button springs back instead of staying
    // pressed.
    QCOMPARE(started.count(), 0);
    QVERIFY(!m_session->sources().pictureMode());
    QCOMPARE(button("picturePlayButton")->state(), int(PushButton::Normal));
}

void PicturePageTest::showRunsThePicturesInTurnThroughTheFeed() {
    addThree();
    QCOMPARE(m_page->listView()->count(), 4);
    QCOMPARE(m_page->paths(), QStringList({m_red, m_portrait, m_broken, m_missing}));
    // Thumbnails: the portrait between white bars; the broken and the missing file marked as
    // unreadable (no blank white tile), and the user told once.
    const auto thumbnail = [this](int row) {
        return m_page->listView()->item(row)->data(Qt::DecorationRole).value<QPixmap>().toImage();
    };
    QVERIFY(alike(thumbnail(0).pixelColor(5, 40), QColor(220, 30, 30)));
    // Compared exactly, unlike the picture's own colours, because the bar is plain white that
    // never went through JPEG.
    QCOMPARE(thumbnail(1).pixelColor(5, 40), QColor(Qt::white));
    QVERIFY(alike(thumbnail(1).pixelColor(40, 40), QColor(30, 40, 210)));
    for (int row = 0; row < 4; ++row)
        QCOMPARE(m_page->rowUnreadable(row), row >= 2);
    for (int row : {2, 3}) {
        QVERIFY(thumbnail(row).pixelColor(2, 2) != QColor(Qt::white));
        QVERIFY(
            m_page->listView()->item(row)->toolTip().contains(TuPianWidget::unreadableCaption()));
    }
    // Two files could not be read, yet one message covers both.
    QCOMPARE(unreadableMessages(), 1);
    std::filesystem::create_directories(SCREENSHOT_DIR);
    m_page->grab().save(QString(SCREENSHOT_DIR) + "/picture-page.png");
    closeUnreadableMessages();

    // The camera runs; play ends it and shows the readable pictures one a second, the broken
    // and the missing file left out: red, portrait, red, portrait.
    QCOMPARE(m_session->sources().startCamera(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(m_session->sources().roles().main == SourceCamera, 5000);
    // Must exist before the click, since the loop below counts slides from the very first one.
    QSignalSpy shown(m_show.get(), &SlideShow::slideShown);
    QTest::mouseClick(button("picturePlayButton"), Qt::LeftButton);
    QVERIFY(m_session->sources().pictureMode());
    QVERIFY(!m_session->sources().cameraRunning());
    QCOMPARE(button("picturePlayButton")->state(), int(PushButton::Pressed));
    QVERIFY(m_show->running());
    // Deleting a picture during the show changes the next show only.
    m_page->listView()->setCurrentRow(1);
    QTest::mouseClick(button("pictureDeleteButton"), Qt::LeftButton);
    // The page now lists three paths, but the portrait still appears twice in the expected slides:
    // the show keeps the list it was started with.
    QCOMPARE(m_page->paths().size(), 3);

    const QStringList expected{m_red, m_portrait, m_red, m_portrait};
    QStringList seen;
    for (int slide = 0; slide < expected.size(); ++slide) {
        // Waits until slide number slide + 1 has been reported; with one slide a second, four
        // seconds leaves room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() > slide, 4000);
        const QString path = shown.at(slide).at(0).toString();
        seen << path;
        // The feed holds the slide as it is shown.
        if (path == m_red) {
            QVERIFY(alike(feedPixel(320, 240), QColor(220, 30, 30)));
        } else if (path == m_portrait) {
            QVERIFY(alike(feedPixel(320, 240), QColor(30, 40, 210)));
            // The portrait of 480 by 640 fits the frame at 360 by 480, which leaves (640 - 360) /
            // 2 = 140 white columns on each side; x = 70 is the middle of the left bar.
            QVERIFY(alike(feedPixel(70, 240), Qt::white));
            m_session->outputView().snapshot().save(QString(SCREENSHOT_DIR) +
                                                    "/slide-portrait.png");
        }
        // The preview in the window has to show the same slide as the session's output.
        QCOMPARE(m_window.preview.picture().pixelColor(320, 240),
                 m_session->outputView().snapshot().pixelColor(320, 240));
    }
    QCOMPARE(seen, expected);

    QTest::mouseClick(button("picturePlayButton"), Qt::LeftButton);
    QVERIFY(!m_session->sources().pictureMode());
    QVERIFY(!m_show->running());
    QCOMPARE(button("picturePlayButton")->state(), int(PushButton::Normal));
}

void PicturePageTest::clearEndsTheShowAndTheFeedKeepsTheIdlePicture() {
    // Puts the idle picture up first, so that the snapshot is a known reference for the comparison
    // after the show.
    m_session->sources().showIdlePicture();
    const QImage idle = m_session->outputView().snapshot();
    addThree();
    QSignalSpy stopped(m_page.get(), &TuPianWidget::stopTimer);
    // Clear with no show only empties the list.
    QTest::mouseClick(button("pictureClearButton"), Qt::LeftButton);
    QCOMPARE(m_page->listView()->count(), 0);
    QCOMPARE(stopped.count(), 0);

    addThree();
    QTest::mouseClick(button("picturePlayButton"), Qt::LeftButton);
    // Made after the click, so it counts the slides from here on; wait returns at the first of
    // them.
    QSignalSpy shown(m_show.get(), &SlideShow::slideShown);
    QVERIFY(shown.wait(3000));
    QTest::mouseClick(button("pictureClearButton"), Qt::LeftButton);
    QCOMPARE(stopped.count(), 1);
    QVERIFY(!m_session->sources().pictureMode());
    QVERIFY(!m_show->running());
    QCOMPARE(m_page->paths(), QStringList());
    QCOMPARE(button("picturePlayButton")->state(), int(PushButton::Normal));
    // After the show the feed and the preview hold the idle picture again.
    QCOMPARE(m_session->outputView().snapshot(), idle);
    // The conversion drops the preview's alpha, which the comparison of two QColor values would
    // otherwise include.
    QCOMPARE(m_window.preview.picture().convertToFormat(QImage::Format_RGB32).pixelColor(320, 240),
             idle.pixelColor(320, 240));
    // Longer than the one second between slides, so a timer still running would have added another
    // slide and raised the count above 1.
    QTest::qWait(1500);
    QCOMPARE(shown.count(), 1);
}

void PicturePageTest::playStopsAShowWhoseListWasEmptied() {
    m_page->addPictures({m_red});
    QTest::mouseClick(button("picturePlayButton"), Qt::LeftButton);
    QVERIFY(m_session->sources().pictureMode());
    m_page->listView()->setCurrentRow(0);
    QTest::mouseClick(button("pictureDeleteButton"), Qt::LeftButton);
    QCOMPARE(m_page->paths(), QStringList());
    // The list is empty here, as in playWithAnEmptyListStartsNothing, but a show is still running,
    // so this click has to end it instead of being turned away.
    QTest::mouseClick(button("picturePlayButton"), Qt::LeftButton);
    QVERIFY(!m_session->sources().pictureMode());
    QVERIFY(!m_show->running());
    QCOMPARE(button("picturePlayButton")->state(), int(PushButton::Normal));
}

void PicturePageTest::buttonLooks() {
    // Add opens the file dialog; cancelling it changes nothing.
    QTimer::singleShot(300, [] {
        // The click on Add does not return while the dialog is open, so this check is queued
        // beforehand and runs inside the dialog's own event loop. The cast gives null if some
        // other window, or none, is modal.
        if (auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
            QCOMPARE(dialog->windowTitle(), QStringLiteral("请选择图片"));
            QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
            dialog->reject();
        }
    });
    // Add, delete and clear are single actions: each button is released once it has acted.
    QTest::mouseClick(button("pictureAddButton"), Qt::LeftButton);
    QCOMPARE(m_page->listView()->count(), 0);
    QCOMPARE(button("pictureAddButton")->state(), int(PushButton::Normal));
    m_page->addPictures({m_red});
    m_page->listView()->setCurrentRow(0);
    QTest::mouseClick(button("pictureDeleteButton"), Qt::LeftButton);
    QCOMPARE(m_page->paths(), QStringList());
    QCOMPARE(button("pictureDeleteButton")->state(), int(PushButton::Normal));
    QTest::mouseClick(button("pictureClearButton"), Qt::LeftButton);
    QCOMPARE(button("pictureClearButton")->state(), int(PushButton::Normal));
    // Play's look follows the show, not the other buttons.
    m_page->addPictures({m_red});
    QTest::mouseClick(button("picturePlayButton"), Qt::LeftButton);
    QTest::mouseClick(button("pictureDeleteButton"), Qt::LeftButton);
    // The only picture has just been deleted, but the show goes on, so play stays pressed until it
    // is clicked again.
    QCOMPARE(button("picturePlayButton")->state(), int(PushButton::Pressed));
    QTest::mouseClick(button("picturePlayButton"), Qt::LeftButton);
    QCOMPARE(button("picturePlayButton")->state(), int(PushButton::Normal));
}

// A show handed a broken file passes over it at once and says so, whatever the page knew.
void PicturePageTest::showSkipsPicturesItCannotRead() {
    QSignalSpy shown(m_show.get(), &SlideShow::slideShown);
    QSignalSpy unreadable(m_show.get(), &SlideShow::slideUnreadable);
    // Goes straight to the show, without the page's knowledge of which files are readable. The
    // order becomes: pass over broken, show red, pass over missing, show portrait, then start
    // again.
    m_show->startPic({m_broken, m_red, m_missing, m_portrait});
    QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 3, 6000);
    QCOMPARE(shown.at(0).at(0).toString(), m_red);
    QCOMPARE(shown.at(1).at(0).toString(), m_portrait);
    QCOMPARE(shown.at(2).at(0).toString(), m_red);
    // To reach the third slide the show had to get past the broken file a second time, yet the
    // count is 2: each bad file is reported once, not once a round.
    QCOMPARE(unreadable.count(), 2);
    for (const QList<QVariant> &slide : shown)
        QVERIFY(!alike(slide.at(1).value<QImage>().pixelColor(320, 240), Qt::white));
    m_show->stopPic();
}

// A list of nothing but unreadable files plays nothing and says why.
void PicturePageTest::playWithOnlyUnreadablePicturesSaysWhy() {
    m_page->addPictures({m_broken, m_missing});
    m_page->thumbnailLoader().waitForIdle();
    QCoreApplication::processEvents();
    // Removes the message raised by adding the files, so the one counted at the end can only come
    // from the click on play.
    closeUnreadableMessages();
    QSignalSpy started(m_page.get(), &TuPianWidget::startTimer);
    QTest::mouseClick(button("picturePlayButton"), Qt::LeftButton);
    QCOMPARE(started.count(), 0);
    QVERIFY(!m_session->sources().pictureMode());
    QCOMPARE(unreadableMessages(), 1);
    closeUnreadableMessages();
}

// The class is declared in this .cpp alone, so code elsewhere gets a test object through this
// function. The object has no parent and belongs to the caller.
QObject *makePicturePageTest() {
    return new PicturePageTest;
}

#include "PicturePageTest.moc"
