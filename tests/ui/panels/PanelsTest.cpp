// The effect pages driven as a user drives them, checked against what they asked of the
// studio: tile clicks and page turns, sliders, pendants with their handles, subtitle settings.
// The pages run against a studio without engine; the live pages test has the real one.
#include "FakeStudio.h"

#include "effects/EffectCatalogues.h"
#include "effects/SubtitleSettings.h"
#include "resources/ArtPixmap.h"
#include "ui/panels/GuajianLayerWidget.h"
#include "ui/panels/GuajianToyLayer.h"
#include "ui/panels/GuajianWidget.h"
#include "ui/panels/ItemWidget.h"
#include "ui/panels/MeihuaWidget.h"
#include "ui/panels/SliderWidget.h"
#include "ui/panels/TieTuWidget.h"
#include "ui/panels/ZimuWidget.h"
#include "ui/panels/ZnlvjingWidget.h"
#include "ui/widgets/ClickButton.h"
#include "ui/widgets/ColorFrame.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>
#include <QWidget>
#include <QtTest>

#include <algorithm>
#include <memory>

// Runs each effect page against a FakeStudio and reads back what the page left there: filters,
// prop, levels, pendants, subtitle values and the commands sent. Most tests are tables, where a
// _data function lists short action strings or inputs with the expected end state, and the
// function of the same name builds a new studio and page for each row and plays them. Where a page
// must pick up a state already in force, that state is written to the studio before the page is
// constructed. The pendant tests also connect the page to its layer of handles.
class PanelsTest : public QObject {
    Q_OBJECT
private slots:
    void everyTilePictureIsInTheCollection();
    void filterClicksAndPages_data();
    void filterClicksAndPages();
    void hoverAfterPageTurnShowsTheNewPicture();
    void filterMarksAtStart_data();
    void filterMarksAtStart();
    void propClicks_data();
    void propClicks();
    void tilesActByTheirEffectWhateverTheirCaptionSays();
    void slidersStartFromEngineAndRestore();
    void pendantAddsAndRemoves_data();
    void pendantAddsAndRemoves();
    void dropPoints_data();
    void dropPoints();
    void outputSizeMovesPendantsOnlyOnSetChange();
    void subtitleSettings_data();
    void subtitleSettings();
    void subtitleStartsFromSavedSettingsAndSwitches();
    void subtitleTextIsCutAt30Characters_data();
    void subtitleTextIsCutAt30Characters();
    void subtitleTextChangedWhileTheMessageIsUp();
};

namespace {

// The session lives on the heap, so the references that pages hold to it stay good when a Studio
// is moved.
struct Studio {
    std::unique_ptr<FakeStudio> session = std::make_unique<FakeStudio>();
};

Studio makeStudio() {
    return Studio();
}

// The studio records shown pendants by kind number, so the name is translated first.
bool pendantShown(const Studio &studio, const std::string &name) {
    return studio.session->shownPendants.count(PendantDefinitions::kindOf(name)) != 0;
}

// An empty list gives an empty string, which is how the tables write "no filter in force".
QString joined(const std::vector<std::string> &names) {
    QStringList out;
    for (const std::string &n : names)
        out << QString::fromStdString(n);
    return out.join(',');
}

// "t3" clicks tile 3, "n"/"p" the next/previous button, "g2" asks for page 2 by number.
void drive(ZnlvjingWidget &grid, const QString &actions) {
    // Empty parts are skipped, so an empty action string does nothing. The text after "g" is
    // passed on unconverted, which lets a row ask for a page such as "x".
    for (const QString &a : actions.split(' ', Qt::SkipEmptyParts)) {
        if (a.startsWith('t'))
            QTest::mouseClick(grid.tile(a.mid(1).toInt()), Qt::LeftButton);
        else if (a == "n")
            QTest::mouseClick(grid.findChild<QPushButton *>("filterNext"), Qt::LeftButton);
        else if (a == "p")
            QTest::mouseClick(grid.findChild<QPushButton *>("filterPrevious"), Qt::LeftButton);
        else if (a.startsWith('g'))
            grid.showFilter(a.mid(1));
    }
}

// Exactly one tile may be marked, or none when marked is -1, since no index equals it. A failing
// check returns from this helper only; the calling test runs on but is already counted as failed.
void checkMarks(ZnlvjingWidget &grid, int marked) {
    for (int i = 0; i < 6; ++i)
        QVERIFY2(grid.tile(i)->selected() == (i == marked), qPrintable(QString::number(i)));
    QCOMPARE(grid.selectedNumber(), marked);
}

} // namespace

void PanelsTest::everyTilePictureIsInTheCollection() {
    QStringList paths;
    for (int i = 0; i < EffectCatalogues::kFilterCount; ++i)
        paths << EffectCatalogues::filterAt(i)->tilePicture;
    for (int i = 0; i < EffectCatalogues::kPropCount; ++i)
        paths << EffectCatalogues::propAt(i)->tilePicture;
    for (int i = 0; i < EffectCatalogues::kPendantCount; ++i)
        paths << EffectCatalogues::pendantAt(i)->tilePicture;
    for (const QString &path : paths) {
        // Each picture is loaded at both scales: the logical size stays 80 x 80, so the double one
        // must have 160 x 160 pixels and also say that its ratio is 2.
        const QPixmap once = ArtPixmap::load(path, 1.0);
        const QPixmap twice = ArtPixmap::load(path, 2.0);
        QVERIFY2(once.size() == QSize(80, 80), qPrintable(path));
        QVERIFY2(twice.size() == QSize(160, 160) && twice.devicePixelRatio() == 2.0,
                 qPrintable(path));
        // Rounded like the frames drawn over them: the corner is see-through, the middle not.
        const QImage image = once.toImage();
        QVERIFY2(qAlpha(image.pixel(0, 0)) == 0 && qAlpha(image.pixel(40, 40)) == 255,
                 qPrintable(path));
    }
}

void PanelsTest::filterClicksAndPages_data() {
    // The expected filters are joined by commas, pages count from 1, and marked is the tile on the
    // page now showing, or -1 for none.
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QString>("filters");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("marked");
    QTest::newRow("pick") << "t0"
                          << "slowlived" << 1 << 0;
    QTest::newRow("pick twice removes") << "t0 t0"
                                        << "" << 1 << -1;
    // A second choice replaces the first; the filters do not add up.
    QTest::newRow("another tile replaces") << "t0 t4"
                                           << "nature" << 1 << 4;
    QTest::newRow("sakura over slowlived") << "t0 n t3"
                                           << "sakura" << 2 << 3;
    // The mark belongs to the filter and not to the slot: slowlived stays in force, but tile 0 of
    // page 2 is another filter and must not look chosen.
    QTest::newRow("turn unmarks the slot") << "t0 n"
                                           << "slowlived" << 2 << -1;
    QTest::newRow("turn back marks again") << "t0 n p"
                                           << "slowlived" << 1 << 0;
    // Tile 0 was clicked before the turn, yet this click must pick girly. A page that remembered
    // only the slot number would take it for a second click and remove the filter.
    QTest::newRow("same slot on page 2 picks") << "t0 n t0"
                                               << "girly" << 2 << 0;
    QTest::newRow("after turn old page unmarked") << "t0 n t3 p"
                                                  << "sakura" << 1 << -1;
    // The name set by a click is "red tea", with a space. After leaving and coming back, the page
    // must still find its tile from that name.
    QTest::newRow("red tea by click name") << "n t1 p n"
                                           << "red tea" << 2 << 1;
    // The buttons stop at the first and last page and do not wrap round.
    QTest::newRow("previous on first page") << "p"
                                            << "" << 1 << -1;
    QTest::newRow("next on last page") << "n n"
                                       << "" << 2 << -1;
    QTest::newRow("page by number") << "t5 g2 g1"
                                    << "delta" << 1 << 5;
    // A number beyond the last page, zero and a text that is no number all leave page 1 showing.
    QTest::newRow("no such page") << "g7 g0 gx"
                                  << "" << 1 << -1;
}

void PanelsTest::filterClicksAndPages() {
    QFETCH(QString, actions);
    QFETCH(QString, filters);
    Studio studio = makeStudio();
    ZnlvjingWidget grid(*studio.session);
    grid.show();
    drive(grid, actions);
    // The list in force is compared whole, so a filter left over from an earlier click would fail
    // the row.
    QCOMPARE(joined(studio.session->effects().filters()), filters);
    QTEST(grid.currentPage(), "page");
    QFETCH(int, marked);
    checkMarks(grid, marked);
    // The page number alone could be right with old tiles on show, so the first caption is checked
    // as well.
    QCOMPARE(grid.tile(0)->caption(), grid.currentPage() == 1 ? QString("日系") : QString("女神"));
}

void PanelsTest::hoverAfterPageTurnShowsTheNewPicture() {
    Studio studio = makeStudio();
    ZnlvjingWidget grid(*studio.session);
    grid.show();
    QTest::mouseClick(grid.findChild<QPushButton *>("filterNext"), Qt::LeftButton);
    // With six tiles to a page, tile 2 of page 2 is catalogue index 6 + 2 = 8, the entry loaded
    // below.
    ItemWidget *tile = grid.tile(2); // "清爽" on page 2
    QEvent enter(QEvent::Enter);
    // The event is delivered directly and handled before sendEvent() returns, so the test depends
    // neither on the real mouse nor on waiting.
    QApplication::sendEvent(tile, &enter);
    // Loaded at the tile's own pixel ratio, so that both images have the same size in pixels and
    // can be compared point by point.
    const QImage page2 =
        ArtPixmap::load(EffectCatalogues::filterAt(8)->tilePicture, tile->devicePixelRatioF())
            .toImage();
    const QImage hover = tile->shownPicture().convertToFormat(QImage::Format_ARGB32);
    const QPoint middle(page2.width() / 2, page2.height() / 2);
    // The middle is compared because the frame leaves it free: the picture of page 1 kept for
    // hovering would show here.
    QCOMPARE(hover.pixel(middle), page2.convertToFormat(QImage::Format_ARGB32).pixel(middle));
    // The frame is drawn over it: its ring shows at the edge, where the plain picture has none.
    QVERIFY(hover.pixel(page2.width() / 2, 1) != page2.pixel(page2.width() / 2, 1));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tile, &leave);
    // After the mouse leaves, every pixel must be the plain picture again, with nothing of the
    // frame left.
    QCOMPARE(tile->shownPicture().convertToFormat(QImage::Format_ARGB32),
             page2.convertToFormat(QImage::Format_ARGB32));
}

void PanelsTest::filterMarksAtStart_data() {
    QTest::addColumn<QString>("inForce");
    QTest::addColumn<QString>("actions");
    QTest::addColumn<int>("marked");
    QTest::newRow("page 1 filter") << "slowlived"
                                   << "" << 0;
    // A filter that sits on the other page marks nothing until that page is turned to.
    QTest::newRow("page 2 filter not on page 1") << "girly"
                                                 << "" << -1;
    QTest::newRow("page 2 filter after turning") << "girly"
                                                 << "n" << 0;
    // Two spellings of one filter can be in force, the click name "red tea" and the catalogue name
    // "redtea". Both rows must mark tile 1.
    QTest::newRow("click name red tea") << "red tea"
                                        << "n" << 1;
    QTest::newRow("catalogue name redtea") << "redtea"
                                           << "n" << 1;
}

void PanelsTest::filterMarksAtStart() {
    QFETCH(QString, inForce);
    QFETCH(QString, actions);
    QFETCH(int, marked);
    Studio studio = makeStudio();
    // Set before the grid is built, because the test is about the marks a new page takes from the
    // studio.
    studio.session->effects().setFilter(inForce.toStdString());
    ZnlvjingWidget grid(*studio.session);
    drive(grid, actions);
    checkMarks(grid, marked);
}

void PanelsTest::propClicks_data() {
    // Props count from 1 and 0 means none, while tiles count from 0: prop 5 is marked on tile 4,
    // and a click on tile 10 sets prop 11.
    QTest::addColumn<int>("initial");
    QTest::addColumn<QList<int>>("clicks");
    QTest::addColumn<int>("prop");
    QTest::addColumn<int>("marked");
    QTest::newRow("dolphin") << 0 << QList<int>{10} << 11 << 10;
    QTest::newRow("dolphin twice") << 0 << QList<int>{10, 10} << 0 << -1;
    QTest::newRow("giraffe then giraffe 2") << 0 << QList<int>{4, 11} << 12 << 11;
    QTest::newRow("marked from engine") << 5 << QList<int>{} << 5 << 4;
    // The page has seen no click before this one. It must know from the studio that prop 5 is on,
    // so that a click on its tile removes it instead of setting it again.
    QTest::newRow("engine prop switched off") << 5 << QList<int>{4} << 0 << -1;
}

void PanelsTest::propClicks() {
    QFETCH(int, initial);
    QFETCH(QList<int>, clicks);
    QFETCH(int, marked);
    Studio studio = makeStudio();
    studio.session->effects().setProp(initial);
    TieTuWidget page(*studio.session);
    page.show();
    for (int tile : clicks)
        QTest::mouseClick(page.tile(tile), Qt::LeftButton);
    QTEST(studio.session->effects().prop(), "prop");
    QCOMPARE(page.selectedNumber(), marked);
    // All 13 tiles are checked, so a mark left on an earlier choice fails too.
    for (int i = 0; i < 13; ++i)
        QCOMPARE(page.tile(i)->selected(), i == marked);
}

// A shown caption in another language must not change what a tile does: the filter tile
// after a page turn, a prop tile and a pendant tile, each with a caption no catalogue knows.
void PanelsTest::tilesActByTheirEffectWhateverTheirCaptionSays() {
    // Writes straight into the label inside the tile, so only the shown text changes and the tile
    // is not told.
    const auto recaption = [](ItemWidget *tile) {
        tile->findChild<QLabel *>(QStringLiteral("tileCaption"))->setText(QStringLiteral("Other"));
    };
    Studio studio = makeStudio();
    ZnlvjingWidget filters(*studio.session);
    filters.show();
    // The turn comes first because it gives the tiles new captions and would overwrite the changed
    // one.
    drive(filters, "n");
    recaption(filters.tile(0));
    QTest::mouseClick(filters.tile(0), Qt::LeftButton);
    // The first tile of page 2 is index 6. The expected name is read from the catalogue, so the
    // test holds if that entry is renamed.
    const FilterCatalogueEntry *second = EffectCatalogues::filterAt(6);
    QVERIFY(second != nullptr);
    QCOMPARE(joined(studio.session->effects().filters()), QString::fromUtf8(second->nameOnClick));

    TieTuWidget props(*studio.session);
    recaption(props.tile(10));
    QTest::mouseClick(props.tile(10), Qt::LeftButton);
    QCOMPARE(studio.session->effects().prop(), 11);

    GuajianWidget pendants(*studio.session);
    recaption(pendants.tile(2));
    QTest::mouseClick(pendants.tile(2), Qt::LeftButton);
    QVERIFY(pendantShown(studio, "baobao"));
}

void PanelsTest::slidersStartFromEngineAndRestore() {
    Studio studio = makeStudio();
    FakeStudio &session = *studio.session;
    // 150 lies above the slider's maximum of 100. Building the page must bring down both the
    // slider and the level in the studio, or the two would disagree until the slider was moved.
    session.effects().setBeautyLevel(BeautyLevel::Whitening, 150);
    session.effects().setBeautyLevel(BeautyLevel::Smoothing, 250);
    MeihuaWidget page(session);
    SliderWidget *sliders = page.sliders();
    QCOMPARE(sliders->slider(0)->value(), 100);
    QCOMPARE(session.effects().beautyLevel(BeautyLevel::Whitening), 100);
    QCOMPARE(sliders->slider(1)->value(), 250);
    // This level was never set and still reads -1, so building the page must not write a 0 for it.
    QCOMPARE(session.effects().beautyLevel(BeautyLevel::CheekThinning), -1);

    const int maxima[] = {100, 500, 100, 100};
    const BeautyLevel levels[] = {BeautyLevel::Whitening, BeautyLevel::Smoothing,
                                  BeautyLevel::CheekThinning, BeautyLevel::EyeEnlarging};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(sliders->slider(row)->maximum(), maxima[row]);
        // The slider limits itself: 150 becomes 100, and 550 on the smoothing row becomes 500. The
        // level must follow the limited value, not the one asked for.
        sliders->slider(row)->setValue(maxima[row] + 50);
        QCOMPARE(session.effects().beautyLevel(levels[row]), maxima[row]);
    }
    // With the level gone it would read -1, so the 0 expected below proves that restoring writes
    // this level to the studio.
    session.levels.erase(BeautyLevel::EyeEnlarging);
    QTest::mouseClick(page.restoreButton(), Qt::LeftButton);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(sliders->slider(row)->value(), 0);
        QCOMPARE(session.effects().beautyLevel(levels[row]), 0);
    }
}

// Tiles by kind ("0".."5"), slots by "s1".."s3".
void PanelsTest::pendantAddsAndRemoves_data() {
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<QStringList>("active");
    QTest::addColumn<QList<int>>("handles");
    QTest::addColumn<int>("messages");
    QTest::newRow("three") << "0 1 2" << QStringList{"点关注", "陪伴你", "抱抱"}
                           << QStringList{"dianguanzhu", "peibanni", "baobao"}
                           << QList<int>{0, 1, 2} << 0;
    // The refused kind leaves the first three as they were and adds one message.
    QTest::newRow("fourth refused")
        << "0 1 2 3" << QStringList{"点关注", "陪伴你", "抱抱"}
        << QStringList{"dianguanzhu", "peibanni", "baobao"} << QList<int>{0, 1, 2} << 1;
    // The others move up: what was in slots 2 and 3 is now in slots 1 and 2, in the same order.
    QTest::newRow("first slot removed")
        << "0 1 2 s1" << QStringList{"陪伴你", "抱抱"} << QStringList{"peibanni", "baobao"}
        << QList<int>{1, 2} << 0;
    QTest::newRow("middle slot removed")
        << "3 4 5 s2" << QStringList{"土豪", "我最美"} << QStringList{"tuhao", "wozuimei"}
        << QList<int>{3, 5} << 0;
    QTest::newRow("tile again removes")
        << "0 1 0" << QStringList{"陪伴你"} << QStringList{"peibanni"} << QList<int>{1} << 0;
    // Kind 3 is refused while the slots are full, which gives the one message. Emptying slot 3
    // makes room, and the second click on the same tile then succeeds.
    QTest::newRow("room after removal")
        << "0 1 2 3 s3 3" << QStringList{"点关注", "陪伴你", "土豪"}
        << QStringList{"dianguanzhu", "peibanni", "tuhao"} << QList<int>{0, 1, 3} << 1;
    // Slot 2 is clicked before slot 1, since after the first removal only slot 1 would still be
    // filled.
    QTest::newRow("all removed") << "0 1 s2 s1" << QStringList{} << QStringList{} << QList<int>{}
                                 << 0;
}

void PanelsTest::pendantAddsAndRemoves() {
    QFETCH(QString, actions);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, active);
    QFETCH(QList<int>, handles);
    Studio studio = makeStudio();
    QWidget preview;
    preview.setFixedSize(640, 480);
    GuajianToyLayer layer(*studio.session, &preview);
    GuajianWidget page(*studio.session);
    QStringList messages;
    page.setMessageShower([&](const QString &text, QWidget *) { messages << text; });
    // In these tests the layer hears of added and removed pendants through these two signals, so
    // the handles checked below also test that the page sends them.
    connect(&page, &GuajianWidget::signalGuajianToyNumber, &layer,
            &GuajianToyLayer::createGuajiaToy);
    connect(&page, &GuajianWidget::signalDeleteGuajianLayer, &layer,
            &GuajianToyLayer::deleteGuajianToy);
    // isVisible() is false for every child of a hidden window, so the slot checks need the page on
    // screen.
    page.show();
    for (const QString &a : actions.split(' ')) {
        // Slots are written from 1 in the table and indexed from 0 by the page: "s1" is slot(0).
        if (a.startsWith('s'))
            QTest::mouseClick(page.slot(a.mid(1).toInt() - 1), Qt::LeftButton);
        else
            QTest::mouseClick(page.tile(a.toInt()), Qt::LeftButton);
    }
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(page.slot(i)->isVisible(), i < captions.size());
        if (i < captions.size())
            QCOMPARE(page.slot(i)->text(), captions.at(i));
    }
    QCOMPARE(page.activeNames(), active);
    // For each kind the studio, the mark on the tile and the handle on the preview must agree.
    // Checking all six also finds a pendant that stayed in just one of the three.
    for (int kind = 0; kind < 6; ++kind) {
        const std::string name = PendantDefinitions::pendantName(kind);
        const bool on = active.contains(QString::fromStdString(name));
        QCOMPARE(pendantShown(studio, name), on);
        QCOMPARE(page.tile(kind)->selected(), on);
        QCOMPARE(layer.handle(kind) != nullptr, handles.contains(kind));
    }
    // QTEST needs the value to have the column's type, hence the cast to int.
    QTEST(int(messages.size()), "messages");
    for (const QString &m : messages)
        QCOMPARE(m, QString("最多显示3种挂件!"));
}

void PanelsTest::dropPoints_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("high");
    QTest::addColumn<QPoint>("drop");
    QTest::addColumn<QPoint>("stored");
    // A stored position is the drop point in thousandths of the preview, less an offset that
    // depends on the kind: 320 * 1000 / 640 = 500 and 240 * 1000 / 480 = 500, each minus 90 gives
    // 410.
    QTest::newRow("centre, base") << 0 << false << QPoint(320, 240) << QPoint(410, 410);
    QTest::newRow("top left, high") << 1 << true << QPoint(0, 0) << QPoint(-120, -200);
    // The drop point is held to 590 x 430, 50 short of each far edge. Whole-number division gives
    // 921 and 895, so the stored position is (831, 805).
    QTest::newRow("past right and bottom clamp")
        << 0 << false << QPoint(700, 600) << QPoint(590 * 1000 / 640 - 90, 430 * 1000 / 480 - 90);
    // Negative drops count as 0, so only the offset of this kind remains.
    QTest::newRow("past left and top clamp")
        << 5 << false << QPoint(-30, -30) << QPoint(-100, -150);
    // On the large output too, y is taken over the full preview height: 300 * 1000 / 480 = 625,
    // minus 200 gives 425. For x, 156 - 120 = 36.
    QTest::newRow("shouhu high") << 4 << true << QPoint(100, 300) << QPoint(36, 425);
}

void PanelsTest::dropPoints() {
    QFETCH(int, kind);
    QFETCH(bool, high);
    QFETCH(QPoint, drop);
    QFETCH(QPoint, stored);
    Studio studio = makeStudio();
    FakeStudio &session = *studio.session;
    // Choosing 1280 x 720 makes the layer use the second set of definitions, the one read below
    // with high = true.
    if (high)
        session.sources().chooseSize(0, QSize(1280, 720));
    QWidget preview;
    preview.setFixedSize(640, 480);
    preview.show();
    GuajianToyLayer layer(session, &preview);
    layer.createGuajiaToy(kind);
    GuajianLayerWidget *handle = layer.handle(kind);
    QVERIFY(handle != nullptr);
    const QPoint grip(50, 50);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    // A move between press and release, as in a real drag: no button changes, but the left one is
    // reported as held.
    QMouseEvent move(QEvent::MouseMove, grip + QPoint(10, 10),
                     handle->mapToGlobal(grip + QPoint(10, 10)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    // The target is mapped only now, after the move, because the handle may have shifted and its
    // local coordinates with it.
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->mapFrom(&preview, drop));
    const auto definition = session.effects().pendantDefinition(kind, high);
    QCOMPARE(QPoint(std::stoi(definition.at("pos_x")), std::stoi(definition.at("pos_y"))), stored);
    QCOMPARE(handle->dropPoint().x(), std::clamp(drop.x(), 0, 590));
    // The studio must be sent the same numbers that were stored, or the picture and the saved
    // definition would drift apart.
    QCOMPARE(session.commands.last(),
             QStringLiteral("pendant-move %1 %2 %3").arg(kind).arg(stored.x()).arg(stored.y()));
    // Moves keep the handle inside the picture (below the letterbox bar on the large output).
    QMouseEvent far(QEvent::MouseMove, QPoint(0, 0), preview.mapToGlobal(QPoint(-500, -500)),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QApplication::sendEvent(handle, &far);
    // A 16:9 picture fills 640 x 360 of the 640 x 480 preview, which leaves bars of (480 - 360) /
    // 2 = 60 above and below. The handle therefore stops at y = 60 there.
    QCOMPARE(handle->pos(), QPoint(0, high ? 60 : 0));
}

void PanelsTest::outputSizeMovesPendantsOnlyOnSetChange() {
    Studio studio = makeStudio();
    FakeStudio &session = *studio.session;
    PendantDefinitions &pendants = session.pendants;
    QWidget preview;
    preview.setFixedSize(640, 480);
    GuajianToyLayer layer(session, &preview);
    // The place is written to the base set before the handle is made, since the handle takes its
    // position from the definition.
    pendants.definition(2, false)["pos_x"] = "200";
    pendants.definition(2, false)["pos_y"] = "100";
    layer.createGuajiaToy(2);
    // From thousandths back to preview pixels: x = 128 and y = 48, with 20 more added to y on the
    // base set.
    QCOMPARE(layer.handle(2)->pos(), QPoint(200 * 640 / 1000, 100 * 480 / 1000 + 20));

    session.sources().chooseSize(3, QSize(800, 600)); // still the base set
    layer.updateGuajian();
    // The large set still has its own value, so a change of size within the base set must copy
    // nothing.
    QCOMPARE(pendants.definition(2, true).at("pos_x"), std::string("235"));

    session.sources().chooseSize(4, QSize(1280, 720));
    layer.updateGuajian();
    // Crossing to the large set copies the position over, so the pendant keeps the place the user
    // gave it.
    QCOMPARE(pendants.definition(2, true).at("pos_x"), std::string("200"));
    QCOMPARE(pendants.definition(2, true).at("pos_y"), std::string("100"));
    // The same stored y of 100 gives 48 again, but the large set adds 50 instead of 20.
    QCOMPARE(layer.handle(2)->pos(), QPoint(128, 48 + 50));
    QCOMPARE(session.commands.last(), QString("pendant-move 2 200 100"));

    // A position dragged on the large output survives a second call for the same size.
    pendants.definition(2, true)["pos_x"] = "300";
    // The size is unchanged, so nothing may be copied; another copy from the base set would put
    // 200 back over the 300.
    layer.updateGuajian();
    QCOMPARE(pendants.definition(2, true).at("pos_x"), std::string("300"));

    session.sources().chooseSize(0, QSize(640, 480));
    layer.updateGuajian();
    // Going back copies the other way, and the 300 set on the large output arrives in the base
    // set: 300 * 640 / 1000 = 192.
    QCOMPARE(pendants.definition(2, false).at("pos_x"), std::string("300"));
    QCOMPARE(layer.handle(2)->pos(), QPoint(192, 48 + 20));
}

void PanelsTest::subtitleSettings_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    // Each row sets one box to an index and names the subtitle parameter that must change. Index
    // and value are unrelated numbers, so adding or moving an entry in a box breaks its row.
    QTest::newRow("position middle") << "subtitlePosition" << 1 << "pos_y"
                                     << "500";
    QTest::newRow("position top") << "subtitlePosition" << 2 << "pos_y"
                                  << "0";
    QTest::newRow("font song") << "subtitleFont" << 3 << "font_file"
                               << "C:\\Windows\\Fonts\\Simsun.ttc";
    QTest::newRow("size 96") << "subtitleSize" << 7 << "font_size"
                             << "96";
    QTest::newRow("right to left") << "subtitleMotion" << 2 << "speed"
                                   << "-80";
    // The last two hex digits are the opacity, FF for opaque and 00 for clear. The six colour
    // digits before them must stay as they are.
    QTest::newRow("band opaque") << "subtitleAlpha" << 2 << "back_color"
                                 << "FFFFFFFF";
    QTest::newRow("band clear") << "subtitleAlpha" << 1 << "back_color"
                                << "FFFFFF00";
}

void PanelsTest::subtitleSettings() {
    QFETCH(QString, control);
    QFETCH(int, index);
    QFETCH(QString, key);
    QFETCH(QString, value);
    Studio studio = makeStudio();
    ZimuWidget page(*studio.session);
    // The subtitle is switched on first, so the settings are changed while it is showing.
    QTest::mouseClick(page.findChild<QPushButton *>("subtitleSwitch"), Qt::LeftButton);
    QVERIFY(studio.session->effects().subtitleOn());
    page.findChild<QComboBox *>(control)->setCurrentIndex(index);
    // This is a copy of the parameters, so it has to be taken after the box was changed.
    const auto params = studio.session->effects().subtitle().subtitleParams;
    QCOMPARE(QString::fromStdString(params.at(key.toStdString())), value);
}

void PanelsTest::subtitleStartsFromSavedSettingsAndSwitches() {
    Studio studio = makeStudio();
    // All values are saved before the page exists, as after a restart; the page has to show them
    // without a click.
    SubtitleSettings &s = studio.session->subtitleValues;
    s.setSubtitlePosition(2);
    s.setSubtitleFont(1);
    s.setSubtitleSize(4);
    s.setSubtitleMotion(1);
    s.setSubtitleAlpha(0);
    // The setter takes blue, green, red. (5, 10, 15) must therefore show as QColor(15, 10, 5) in
    // the frame.
    s.setSubtitleColor(5, 10, 15);
    s.setSubtitleBackColor(0, 128, 255);
    s.setSubtitleText("晚上好");
    ZimuWidget page(*studio.session);
    QCOMPARE(page.findChild<QComboBox *>("subtitlePosition")->currentIndex(), 2);
    QCOMPARE(page.findChild<QComboBox *>("subtitleFont")->currentIndex(), 1);
    QCOMPARE(page.findChild<QComboBox *>("subtitleSize")->currentIndex(), 4);
    QCOMPARE(page.findChild<QComboBox *>("subtitleMotion")->currentIndex(), 1);
    QCOMPARE(page.findChild<QTextEdit *>("subtitleText")->toPlainText(), QString("晚上好"));
    auto *textFrame = page.findChild<ColorFrame *>("subtitleColour");
    auto *bandFrame = page.findChild<ColorFrame *>("subtitleBackColour");
    QCOMPARE(textFrame->palette().color(QPalette::Window), QColor(15, 10, 5));
    QCOMPARE(bandFrame->palette().color(QPalette::Window), QColor(255, 128, 0));
    // Loading saved settings, text included, must not switch the subtitle on.
    QVERIFY(!studio.session->effects().subtitleOn());

    // A transparency change keeps both colours, though neither frame was used.
    page.findChild<QComboBox *>("subtitleAlpha")->setCurrentIndex(2);
    // The stored text is blue, green, red and opacity in hex: 5, 10, 15 become 05, 0A, 0F. The
    // transparency box works on the band only, so the text colour keeps its FF.
    QCOMPARE(s.subtitleParams.at("color"), std::string("050A0FFF"));
    QCOMPARE(s.subtitleParams.at("back_color"), std::string("0080FFFF"));
    page.findChild<QComboBox *>("subtitleAlpha")->setCurrentIndex(0);
    // Index 0 is the half-transparent band, 7F being 127 of 255.
    QCOMPARE(s.subtitleParams.at("back_color"), std::string("0080FF7F"));

    // The picker opens on the frame's colour; a cancelled picker changes nothing.
    QColor offered;
    // Returning an invalid QColor stands for a cancelled dialog, and the colour the dialog was
    // opened with is kept for the check.
    page.setColourDialog([&](const QColor &initial) {
        offered = initial;
        return QColor();
    });
    QTest::mouseClick(bandFrame, Qt::LeftButton);
    QCOMPARE(offered, QColor(255, 128, 0));
    QCOMPARE(s.subtitleParams.at("back_color"), std::string("0080FF7F"));
    page.setColourDialog([](const QColor &) { return QColor(1, 2, 3); });
    QTest::mouseClick(textFrame, Qt::LeftButton);
    // The picked red 1, green 2, blue 3 is stored in reverse order as 03, 02, 01.
    QCOMPARE(s.subtitleParams.at("color"), std::string("030201FF"));

    auto *button = page.findChild<QPushButton *>("subtitleSwitch");
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(page.isOn());
    QVERIFY(studio.session->effects().subtitleOn());
    // The button's "on" property must follow the state as well, not just the page and the studio.
    QCOMPARE(button->property("on").toBool(), true);
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(!page.isOn());
    QVERIFY(!studio.session->effects().subtitleOn());
}

void PanelsTest::subtitleTextIsCutAt30Characters_data() {
    QTest::addColumn<QString>("start");
    // Cursor positions count UTF-16 units, while the limit counts characters. An emoji is one
    // character but two units, so 29 letters and one emoji end at position 31.
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("expectedCursor");
    QTest::addColumn<int>("messages");
    const QString a30 = QString(30, 'a');
    const QString emoji = QString::fromUtf8("😀");
    // A text of exactly 30 characters is allowed; the message comes only with the 31st.
    QTest::newRow("31st at the end") << a30 << 30 << "b" << a30 << 30 << 1;
    QTest::newRow("30 fit") << QString(29, 'a') << 29 << "b" << QString(29, 'a') + "b" << 30 << 0;
    // What goes is the new text, not the tail. Cutting at position 30 would keep "bc" and lose two
    // old letters from the end.
    QTest::newRow("inserted at the start") << a30 << 0 << "bc" << a30 << 0 << 1;
    QTest::newRow("emoji count as one")
        << QString(29, 'a') << 29 << emoji << QString(29, 'a') + emoji << 31 << 0;
    // The text already holds 30 characters in 31 units. The second emoji must go as a whole, as
    // half of its pair would leave a broken character.
    QTest::newRow("emoji not split")
        << QString(29, 'a') + emoji << 31 << emoji << QString(29, 'a') + emoji << 31 << 1;
    // The box was full, so all 15 letters go, the ten after the cursor survive and the cursor
    // returns to 20.
    QTest::newRow("paste in the middle")
        << QString(20, 'a') + QString(10, 'c') << 20 << QString(15, 'b')
        << QString(20, 'a') + QString(10, 'c') << 20 << 1;
}

void PanelsTest::subtitleTextIsCutAt30Characters() {
    QFETCH(QString, start);
    QFETCH(int, cursor);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    Studio studio = makeStudio();
    ZimuWidget page(*studio.session);
    QStringList messages;
    page.setMessageShower([&](const QString &text, QWidget *) { messages << text; });
    auto *box = page.findChild<QTextEdit *>("subtitleText");
    box->setPlainText(start);
    // Only messages caused by the typed text count.
    messages.clear();
    QTextCursor at = box->textCursor();
    at.setPosition(cursor);
    // textCursor() hands out a copy, so the moved cursor has to be set back on the box to take
    // effect.
    box->setTextCursor(at);
    box->insertPlainText(typed);
    QCOMPARE(box->toPlainText(), expected);
    QTEST(box->textCursor().position(), "expectedCursor");
    QTEST(int(messages.size()), "messages");
    // The studio must hold the shortened text too, never the longer one that was in the box for a
    // moment.
    QCOMPARE(QString::fromStdString(studio.session->effects().subtitle().subtitleText()), expected);
}

void PanelsTest::subtitleTextChangedWhileTheMessageIsUp() {
    Studio studio = makeStudio();
    ZimuWidget page(*studio.session);
    auto *box = page.findChild<QTextEdit *>("subtitleText");
    int messages = 0;
    // This runs inside the page's own handling of the first change, so the paste starts a second
    // round before the first has ended. The counter lets it happen once; without it the calls
    // would nest without end.
    page.setMessageShower([&](const QString &, QWidget *) {
        // The user pastes again before closing the first message.
        if (++messages == 1)
            box->insertPlainText(QString(40, 'z'));
    });
    box->setPlainText(QString(31, 'a'));
    // One message for the 31 letters and one for the 40 pasted while the first was up.
    QCOMPARE(messages, 2);
    QCOMPARE(box->toPlainText().size(), 30);
    // Whichever round finishes last, the studio must end with the text the box really shows. An
    // outer round that stored its own earlier text would fail here.
    QCOMPARE(QString::fromStdString(studio.session->effects().subtitle().subtitleText()),
             box->toPlainText());
}

// Widgets need a QApplication, so it is created before the test object. The return value is the
// number of failed checks as QTest reports it, and 0 means success.
int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    PanelsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "PanelsTest.moc"
