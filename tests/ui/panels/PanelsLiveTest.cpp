// The effect pages on a running camera: every choice is seen in the output picture, and the
// choices are in the settings file after quitting. Screenshots of every page and of the
// decorated output go to the test-output folder.
#include "PanelsTestSupport.h"

#include "effects/SubtitleSettings.h"
#include "ui/panels/GuajianLayerWidget.h"
#include "ui/panels/GuajianToyLayer.h"
#include "ui/panels/GuajianWidget.h"
#include "ui/panels/ItemWidget.h"
#include "ui/panels/MeihuaWidget.h"
#include "ui/panels/SliderWidget.h"
#include "ui/panels/TieTuWidget.h"
#include "ui/panels/ZimuWidget.h"
#include "ui/panels/ZnlvjingWidget.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTextEdit>
#include <QtTest>

using namespace panelstest;

// Drives the effect pages against a StudioSession and checks the result at two far ends. One test
// sets values on three pages, shuts the session down and reads the settings file as text. The
// other starts a camera, keeps an undecorated picture as reference, then turns on one effect after
// another and compares averages over fixed rectangles of later snapshots. Most effects are
// switched off again between steps, because later comparisons go back to earlier pictures. Both
// tests end by shutting the session down.
class PanelsLiveTest : public QObject {
    Q_OBJECT
private slots:
    void choicesAreSavedAtQuit();
    void choicesShowInTheOutput();
};

namespace {

// Mean of one colour channel (0 blue, 1 green, 2 red) over a rectangle, and the mean spread
// between the channels (0 for a grey picture).
double meanOf(const QImage &image, const QRect &area, int channel) {
    // The area must be non-empty and lie inside the image. QRect's bottom() and right() are the
    // last row and column inside it, so the loops use <= and visit exactly width times height
    // pixels, the same number the sum is divided by.
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            sum += channel == 0 ? qBlue(p) : channel == 1 ? qGreen(p) : qRed(p);
        }
    return sum / (area.width() * area.height());
}

// Each sampled pixel adds |R-G| + |G-B|, so a pixel of (100, 90, 70) adds 10 + 20 = 30 and a pure
// grey adds 0.
double colourSpread(const QImage &image, const QRect &area) {
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QRgb p = image.pixel(x, y);
            sum += std::abs(qRed(p) - qGreen(p)) + std::abs(qGreen(p) - qBlue(p));
        }
    // Only every second row and column was read. For an even size the divisor is the exact sample
    // count: the 110 x 90 face gives 55 * 45. Keep areas even and at least 2 x 2, or the mean
    // shifts or divides by zero.
    return sum / ((area.width() / 2) * (area.height() / 2));
}

// Mean grey distance between two pictures on the same half-resolution grid. Both must cover the
// area. It takes absolute values, so brighter and darker spots add up instead of cancelling.
double difference(const QImage &a, const QImage &b, const QRect &area) {
    double sum = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2)
        for (int x = area.left(); x <= area.right(); x += 2)
            sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    return sum / ((area.width() / 2) * (area.height() / 2));
}

// A picture from the output that was drawn after now.
QImage nextOutput(StudioSession &session, int frames = 3) {
    // The wait lets a choice made just before the call reach the picture: 280 ms for the default 3
    // frames, 100 ms for 0. It runs the event loop, so queued signals are handled meanwhile.
    QTest::qWait(60 * frames + 100);
    return session.outputView().snapshot().convertToFormat(QImage::Format_RGB32);
}

// The right column as the studio shows it: one page on white, 320 wide.
void savePage(QWidget &page, const QString &name) {
    page.setAttribute(Qt::WA_StyledBackground);
    // The #name selector limits the white to the page itself; a bare rule would also be inherited
    // by its children. It needs the page to have an object name and WA_StyledBackground, without
    // which a plain QWidget subclass does not paint a style sheet background.
    page.setStyleSheet(page.styleSheet() + "#" + page.objectName() + "{background: white;}");
    page.resize(320, std::max(page.sizeHint().height(), 433));
    page.show();
    QTest::qWait(50);
    saveScreenshot(page, name);
}

QString configText() {
    QFile file(QString::fromStdString(enginetest::configFilePath()));
    // A file that cannot be opened gives an empty text, so the caller's search for its first line
    // fails and names that line.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

void PanelsLiveTest::choicesAreSavedAtQuit() {
    // Declared first and so destroyed last, after the pages that were built on its session.
    Studio studio = makeStudio();
    StudioSession &session = *studio.session;
    MeihuaWidget beauty(session);
    TieTuWidget props(session);
    ZimuWidget subtitle(session);
    // Both dialogs are replaced by functions that return at once; a real modal one would stop the
    // test until somebody closed it.
    subtitle.setMessageShower([](const QString &, QWidget *) {});
    subtitle.setColourDialog([](const QColor &) { return QColor(255, 128, 0); });

    beauty.sliders()->slider(1)->setValue(500);
    ZnlvjingWidget *filters = beauty.filters();
    // Page 2 starts at the seventh filter, so tile 3 there is catalogue index 9. The caption check
    // guards against clicking another filter if the order changes.
    QTest::mouseClick(filters->findChild<QPushButton *>("filterNext"), Qt::LeftButton);
    QCOMPARE(filters->tile(3)->caption(), QString("樱花"));
    QTest::mouseClick(filters->tile(3), Qt::LeftButton);
    QCOMPARE(props.tile(10)->caption(), QString("海豚"));
    // Props are numbered from 1 while tiles start at 0, which is why tile 10 is saved as
    // headIndex=11 below.
    QTest::mouseClick(props.tile(10), Qt::LeftButton);
    subtitle.findChild<QComboBox *>("subtitlePosition")->setCurrentIndex(1);
    subtitle.findChild<QComboBox *>("subtitleAlpha")->setCurrentIndex(2);
    subtitle.findChild<QComboBox *>("subtitleFont")->setCurrentIndex(3);
    subtitle.findChild<QComboBox *>("subtitleSize")->setCurrentIndex(5);
    subtitle.findChild<QComboBox *>("subtitleMotion")->setCurrentIndex(2);
    QTest::mouseClick(subtitle.findChild<QWidget *>("subtitleBackColour"), Qt::LeftButton);
    QTest::keyClicks(subtitle.findChild<QTextEdit *>("subtitleText"), "hello");

    // The spy has to exist before shutdown() is called, or a signal sent during that call would be
    // missed.
    QSignalSpy finished(&session, &StudioSession::shutdownFinished);
    session.shutdown();
    // wait() reports only a signal that arrives while it waits; the count covers one that came
    // during shutdown().
    QVERIFY(finished.wait(10000) || finished.count() == 1);
    const QString config = configText();
    // Numbers are saved with six decimals. The picked QColor(255, 128, 0) must come back as b=0,
    // g=128, r=255, which shows that red and blue are not swapped. The text colour was never
    // picked, so its red is still 0.
    for (const char *line :
         {"blur_level=500.000000", "filter=sakura", "headIndex=11.000000",
          "zimu_pos_index=1.000000", "zimu_alpha_index=2.000000", "zimu_font_index=3.000000",
          "zimu_size_index=5.000000", "zimu_direct_index=2.000000", "zimu_bkcolor_b=0.000000",
          "zimu_bkcolor_g=128.000000", "zimu_bkcolor_r=255.000000", "zimu_color_r=0.000000"})
        QVERIFY2(config.contains(line), line);
    // The keys were typed into whatever text the box already held, so anything may stand before
    // "hello" on that line.
    QVERIFY(config.contains(QRegularExpression("zimu_text=.*hello")));
}

void PanelsLiveTest::choicesShowInTheOutput() {
    Studio studio = makeStudio(true);
    StudioSession &session = *studio.session;
    QCOMPARE(session.sources().relistCameras().size(), 1);
    session.sources().chooseCamera(0);
    enginetest::FakeStudioWindow window;
    session.attachWindow(&window);
    session.initDrawing(640, 480);
    QCOMPARE(session.sources().startCamera(), 0);
    // Several pictures must have come through before the reference is taken.
    QTRY_VERIFY_WITH_TIMEOUT(session.sources().cameraRunning() && window.preview.pictures > 3,
                             15000);
    // The portrait fills the 640 x 480 output; the face is in the upper middle.
    const QRect face(225, 30, 110, 90);
    const QImage plain = nextOutput(session);
    saveImage(plain, "panels-output-plain.png");

    MeihuaWidget beauty(session);
    beauty.sliders()->slider(0)->setValue(100);
    // The macro repeats the whole expression, so each try takes a new snapshot. Green must rise by
    // more than 4 levels over the reference.
    QTRY_VERIFY_WITH_TIMEOUT(meanOf(nextOutput(session), face, 1) > meanOf(plain, face, 1) + 4,
                             5000);
    const QImage whitened = nextOutput(session);
    saveImage(whitened, "panels-output-whitened.png");
    // Whitening goes back to 0 so that it does not mix with the effects that follow.
    beauty.sliders()->slider(0)->setValue(0);

    QTest::mouseClick(beauty.filters()->findChild<QPushButton *>("filterNext"), Qt::LeftButton);
    QCOMPARE(beauty.filters()->tile(5)->caption(), QString("黑白"));
    QTest::mouseClick(beauty.filters()->tile(5), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(colourSpread(nextOutput(session), face) < 4, 5000);
    saveImage(nextOutput(session), "panels-output-blackwhite.png");
    savePage(beauty, "panels-beauty-page.png");

    TieTuWidget props(session);
    QCOMPARE(props.tile(8)->caption(), QString("黄鼻子"));
    QTest::mouseClick(props.tile(8), Qt::LeftButton);
    // The look makes the picture grey; the prop is drawn after it, in colour.
    QTRY_VERIFY_WITH_TIMEOUT(colourSpread(nextOutput(session), face) > 5, 8000);
    saveImage(nextOutput(session), "panels-output-prop.png");
    QScrollArea scroller;
    // setWidget() makes the scroll area the owner of props, which lives on the stack. It must be
    // taken back before scroller goes out of scope, or scroller's destructor would delete it.
    scroller.setWidget(&props);
    scroller.setFixedSize(320, 433);
    scroller.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller.setFrameShape(QFrame::NoFrame);
    scroller.show();
    QTest::qWait(50);
    saveScreenshot(scroller, "panels-prop-page.png");
    scroller.takeWidget();
    // A second click on a marked tile switches its effect off. The prop and the look must both be
    // gone before the subtitle is compared with the plain picture.
    QTest::mouseClick(props.tile(8), Qt::LeftButton);
    QTest::mouseClick(beauty.filters()->tile(5), Qt::LeftButton);

    // Three pendants play, a fourth is refused, one is dragged.
    QLabel preview;
    preview.setFixedSize(640, 480);
    GuajianToyLayer layer(session, &preview);
    GuajianWidget pendants(session);
    QStringList messages;
    pendants.setMessageShower([&](const QString &text, QWidget *) { messages << text; });
    // The page does not know the layer: these two signals are the only link made here, and without
    // them no handle would exist to drag.
    connect(&pendants, &GuajianWidget::signalGuajianToyNumber, &layer,
            &GuajianToyLayer::createGuajiaToy);
    connect(&pendants, &GuajianWidget::signalDeleteGuajianLayer, &layer,
            &GuajianToyLayer::deleteGuajianToy);
    const QImage beforePendants = nextOutput(session);
    // The first three kinds fill the slots and kind 3 is refused, so exactly one message is
    // expected.
    for (int kind : {0, 2, 5, 3})
        QTest::mouseClick(pendants.tile(kind), Qt::LeftButton);
    QCOMPARE(messages, QStringList{"最多显示3种挂件!"});
    QTRY_VERIFY_WITH_TIMEOUT(
        difference(nextOutput(session), beforePendants, QRect(0, 0, 640, 480)) > 2, 8000);
    const QImage withPendants = nextOutput(session);
    preview.setPixmap(QPixmap::fromImage(withPendants));
    preview.show();
    QTest::qWait(50);
    savePage(pendants, "panels-pendant-page.png");
    saveImage(withPendants, "panels-output-pendants.png");

    GuajianLayerWidget *handle = layer.handle(2); // the bear, alone on its side

    QVERIFY(handle != nullptr);
    // The place is kept before the drag, to check afterwards that the picture changed there.
    const QPoint from = handle->pos();
    QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(50, 50));
    // Mouse events take positions relative to the widget that receives them, so the target in the
    // preview is mapped into the handle.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(&preview, QPoint(500, 300)));
    // Stored positions are in thousandths of the picture less an offset: 500 * 1000 / 640 = 781 in
    // whole numbers, minus 100 gives 681.
    QCOMPARE(session.effects().pendantDefinition(2, false).at("pos_x"),
             std::to_string(500 * 1000 / 640 - 100));
    const QRect oldPlace(from, QSize(100, 60));
    QTRY_VERIFY_WITH_TIMEOUT(difference(nextOutput(session), withPendants, oldPlace) > 10, 8000);
    saveImage(nextOutput(session), "panels-output-pendant-dragged.png");
    // The remaining pendants move up when a slot is emptied, so clicking the first slot three
    // times clears them all.
    QTest::mouseClick(pendants.slot(0), Qt::LeftButton);
    QTest::mouseClick(pendants.slot(0), Qt::LeftButton);
    QTest::mouseClick(pendants.slot(0), Qt::LeftButton);
    QVERIFY(pendants.activeNames().isEmpty());

    // The subtitle on, scrolling, in each of the four fonts.
    ZimuWidget subtitle(session);
    subtitle.findChild<QComboBox *>("subtitleSize")->setCurrentIndex(3);
    subtitle.findChild<QComboBox *>("subtitleMotion")->setCurrentIndex(2);
    QTest::mouseClick(subtitle.findChild<QPushButton *>("subtitleSwitch"), Qt::LeftButton);
    savePage(subtitle, "panels-subtitle-page.png");
    const QRect band(0, 380, 640, 100);
    QTRY_VERIFY_WITH_TIMEOUT(difference(nextOutput(session), plain, band) > 5, 8000);
    // Taken after the shortest wait; any later picture must differ from it if the text moves.
    const QImage first = nextOutput(session, 0);
    QTRY_VERIFY_WITH_TIMEOUT(difference(nextOutput(session), first, band) > 2, 5000); // scrolls
    // The scrolling choice is left before the fonts are compared, as moving text alone would make
    // two pictures differ.
    subtitle.findChild<QComboBox *>("subtitleMotion")->setCurrentIndex(0);
    std::vector<QImage> fonts;
    for (int font = 0; font < 4; ++font) {
        subtitle.findChild<QComboBox *>("subtitleFont")->setCurrentIndex(font);
        // The longer wait of 460 ms gives the new font time to show before its picture is kept.
        fonts.push_back(nextOutput(session, 6));
        saveImage(fonts.back(), QString("panels-output-subtitle-font%1.png").arg(font));
    }
    QVERIFY(difference(fonts[0], fonts[3], band) > 1);
    QVERIFY(difference(fonts[0], fonts[2], band) > 1);
    // Quit as the program does: every worker ends before the engine goes.
    QSignalSpy finished(&session, &StudioSession::shutdownFinished);
    session.shutdown(15000);
    // The count is tested first, so a signal already received during shutdown() costs no waiting.
    QVERIFY(finished.count() == 1 || finished.wait(20000));
    QCOMPARE(finished.first().first().toBool(), true);
}

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    PanelsLiveTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PanelsLiveTest.moc"
