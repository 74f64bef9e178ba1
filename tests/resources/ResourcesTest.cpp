// The studio's picture collection: every named picture exists at 1x and 2x, button looks match
// in size, the fixed-size windows get pictures of their size, and nothing unnamed hides in the
// collection. Also draws a contact sheet and a mock-up of the studio for a person to look at.
#include "effects/EffectCatalogues.h"
#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QtTest>

namespace {

// Joins the plain pictures with the three looks of each button base, in the order of the header,
// which is also the order on the contact sheet. Callers that count pictures turn the list into a
// set first, so a path listed twice does no harm there.
QStringList allNamedPictures() {
    QStringList paths;
    for (const char *p : res::kPictures)
        paths << QString::fromUtf8(p);
    for (const char *base : res::kButtonBases)
        for (int state = 0; state < 3; ++state)
            paths << ArtPixmap::statePath(QString::fromUtf8(base), state);
    return paths;
}

// Makes the folder on each call, which is harmless when it exists. The result of mkpath() is not
// looked at here; a folder that cannot be made shows up when the caller checks its save.
QString outputDir() {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    return QStringLiteral(SCREENSHOT_DIR);
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills the
// table for the slot of the same name, which then runs once per row, so a failure names its
// picture and the other rows still run.
class ResourcesTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the other slots, including the _data ones, so the collection is registered
    // by the time a path under :/ is loaded.
    void initTestCase() { ArtPixmap::registerCollection(); }

    void everyPictureLoadsAtBothScales_data();
    void everyPictureLoadsAtBothScales();
    void buttonLooksShareOneSize_data();
    void buttonLooksShareOneSize();
    void fixedSizeWindowsGetPicturesOfTheirSize_data();
    void fixedSizeWindowsGetPicturesOfTheirSize();
    void collectionHoldsOnlyNamedPictures();
    void windowBackgroundHasTranslucentEdgeAndOpaqueCard();
    void doublePathFollowsQtNaming_data();
    void doublePathFollowsQtNaming();
    void loadFallsBackAndReportsMissing();
    void writeContactSheet();
    void writeStudioMockup();
};

void ResourcesTest::everyPictureLoadsAtBothScales_data() {
    QTest::addColumn<QString>("path");
    for (const QString &path : allNamedPictures())
        QTest::newRow(qPrintable(path)) << path;
}

// Loads the 1x and 2x files directly by path first, then goes through ArtPixmap::load(), so a
// wrong file and a wrong choice of file fail at different lines.
void ResourcesTest::everyPictureLoadsAtBothScales() {
    QFETCH(QString, path);
    const QPixmap once(path);
    QVERIFY2(!once.isNull(), qPrintable(path));
    const QPixmap twice(ArtPixmap::doublePath(path));
    QVERIFY2(!twice.isNull(), qPrintable(ArtPixmap::doublePath(path)));
    // size() counts real pixels: a 640x480 picture needs a 1280x960 partner.
    QCOMPARE(twice.size(), once.size() * 2);

    const QPixmap sharp = ArtPixmap::load(path, 2.0);
    QCOMPARE(sharp.devicePixelRatio(), 2.0);
    // Dividing by the ratio gives the size on screen, 1280x960 / 2 = 640x480, so a window's layout
    // is the same at both scales.
    QCOMPARE(sharp.size() / sharp.devicePixelRatio(), once.size());
    // A drawing that rendered to nothing (a broken SVG) would be fully transparent.
    const QImage image = once.toImage().convertToFormat(QImage::Format_ARGB32);
    // Both loops stop at the first pixel that is not fully transparent, so a single faint pixel is
    // enough to pass.
    bool anyInk = false;
    for (int y = 0; y < image.height() && !anyInk; ++y)
        for (int x = 0; x < image.width() && !anyInk; ++x)
            anyInk = qAlpha(image.pixel(x, y)) > 0;
    QVERIFY2(anyInk, qPrintable(path + " is empty"));
}

void ResourcesTest::buttonLooksShareOneSize_data() {
    QTest::addColumn<QString>("base");
    for (const char *base : res::kButtonBases)
        QTest::newRow(base) << QString::fromUtf8(base);
}

// Loads states 0, 1 and 2 as normal, hover and press at both ratios. A look of another size would
// make the button jump when the mouse reaches it. Hover and press are each compared with normal
// but not with one another.
void ResourcesTest::buttonLooksShareOneSize() {
    QFETCH(QString, base);
    for (qreal ratio : {1.0, 2.0}) {
        const QPixmap normal = ArtPixmap::load(ArtPixmap::statePath(base, 0), ratio);
        const QPixmap hover = ArtPixmap::load(ArtPixmap::statePath(base, 1), ratio);
        const QPixmap press = ArtPixmap::load(ArtPixmap::statePath(base, 2), ratio);
        QVERIFY(!normal.isNull() && !hover.isNull() && !press.isNull());
        QCOMPARE(hover.size(), normal.size());
        QCOMPARE(press.size(), normal.size());
        // The three looks must differ, or the button shows no feedback.
        QVERIFY2(normal.toImage() != hover.toImage(), qPrintable(base + " hover"));
        QVERIFY2(normal.toImage() != press.toImage(), qPrintable(base + " press"));
    }
}

// The sizes are in 1x pixels and belong to windows and controls that do not stretch, so a picture
// redrawn at another size fails here until its row is changed as well.
void ResourcesTest::fixedSizeWindowsGetPicturesOfTheirSize_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");
    const struct {
        const char *path;
        int w, h;
    } rows[] = {
        {res::mainwindow::kBackground, 1070, 670},
        {res::mainwindow::kHalfBackground, 710, 670},
        {res::mainwindow::kRightBottom, 320, 100},
        {res::preview::kStage, 640, 480},
        {res::preview::kStartButton, 189, 72},
        {res::titlebar::kClose, 11, 11},
        {res::titlebar::kMini, 13, 11},
        {res::titlebar::kSettings, 24, 24},
        {res::titlebar::kSettingsUpdate, 24, 24},
        {res::rightcolumn::kBeautyTab, 100, 37},
        {res::rightcolumn::kPropTab, 100, 37},
        {res::rightcolumn::kPendantTab, 100, 37},
        {res::beauty::kPrevious, 30, 16},
        {res::beauty::kNextGrey, 30, 16},
        {res::beauty::kFilterFrame, 80, 80},
        {res::props::kTileFrame, 80, 80},
        {res::pendants::kTileFrame, 80, 80},
        {res::pendants::kSlot, 83, 46},
        {res::pendants::kSlotHover, 83, 46},
        {res::subtitle::kSwitchOn, 46, 16},
        {res::subtitle::kSwitchOff, 46, 16},
        {res::settings::kBackground, 382, 365},
        {res::settings::kUpload, 60, 20},
        {res::settings::kChangePicture, 60, 20},
        {res::settings::kMirrorBoth, 74, 95},
        {res::settings::kMirrorUpDownOn, 74, 95},
        {res::sound::kEffect, 88, 24},
        {res::sound::kEffectHover, 88, 24},
        {res::photo::kBackground, 337, 368},
        {res::photo::kStore, 80, 30},
        {res::photo::kCancel, 80, 30},
        {res::message::kConfirm, 80, 30},
        {res::update::kBackground, 421, 435},
        {res::update::kUpdate, 104, 30},
        {res::guide::kSettingsPage, 1000, 620},
        {res::guide::kEffectsPage, 1000, 620},
        {res::guide::kNext, 90, 41},
        {res::guide::kIKnow, 106, 41},
    };
    for (const auto &row : rows)
        QTest::newRow(row.path) << QString::fromUtf8(row.path) << QSize(row.w, row.h);
}

void ResourcesTest::fixedSizeWindowsGetPicturesOfTheirSize() {
    QFETCH(QString, path);
    QFETCH(QSize, size);
    // A missing picture has an empty logical size, so it fails this comparison too.
    QCOMPARE(ArtPixmap::logicalSize(path), size);
}

// The effect tiles, drawn by the tile maker under the paths the effect catalogues give them.
QSet<QString> tilePictures() {
    // A set, so effects that share one tile picture count once.
    QSet<QString> tiles;
    for (int i = 0; i < EffectCatalogues::kFilterCount; ++i)
        tiles.insert(QString::fromUtf8(EffectCatalogues::filterAt(i)->tilePicture));
    for (int i = 0; i < EffectCatalogues::kPropCount; ++i)
        tiles.insert(QString::fromUtf8(EffectCatalogues::propAt(i)->tilePicture));
    for (int i = 0; i < EffectCatalogues::kPendantCount; ++i)
        tiles.insert(QString::fromUtf8(EffectCatalogues::pendantAt(i)->tilePicture));
    return tiles;
}

// Walks the collection's folders and looks each file up among the named pictures and the effect
// tiles. The first test goes from names to files; this one goes from files back to names and so
// finds leftovers.
void ResourcesTest::collectionHoldsOnlyNamedPictures() {
    const QStringList named = allNamedPictures();
    const QSet<QString> tiles = tilePictures();
    QSet<QString> known(named.begin(), named.end());
    known.unite(tiles);
    QSet<QString> prefixes;
    // Field 1 between slashes is the top folder: ":/titlewidget/close_normal" gives "titlewidget".
    // Only these folders are walked, so a file under a top folder that no named picture uses is
    // not looked at.
    for (const QString &path : named)
        prefixes.insert(path.section(QLatin1Char('/'), 1, 1));
    int seen = 0;
    for (const QString &prefix : prefixes) {
        QDirIterator it(QStringLiteral(":/") + prefix, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // The iterator returns paths that begin with :/ as well, so they can be compared with
            // the names as they are.
            const QString file = it.next();
            ++seen;
            // A 2x file is not named itself; it is accepted if its path without the marker is
            // known, as with close_normal@2x and close_normal.
            if (file.contains(QLatin1String("@2x"))) {
                QString base = file;
                base.remove(QLatin1String("@2x"));
                QVERIFY2(known.contains(base), qPrintable(file + " has no 1x picture"));
            } else {
                QVERIFY2(known.contains(file), qPrintable(file + " is not in ResourcePaths.h"));
            }
        }
    }
    // Every named picture is there at both scales (tiles may sit under other prefixes).
    QVERIFY(seen >= 2 * QSet<QString>(named.begin(), named.end()).size());
}

// For the 1070x670 background the points are the bottom corners (0,669) and (1069,669), which must
// be clear, (535,658) in the shadow, and (40,25) and (535,300) on the card, which must be solid.
// The half-width picture uses the same rules with its own middle, 355.
void ResourcesTest::windowBackgroundHasTranslucentEdgeAndOpaqueCard() {
    for (const char *path : {res::mainwindow::kBackground, res::mainwindow::kHalfBackground}) {
        const QImage bg = QImage(QString::fromUtf8(path)).convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(qAlpha(bg.pixel(0, bg.height() - 1)), 0);
        QCOMPARE(qAlpha(bg.pixel(bg.width() - 1, bg.height() - 1)), 0);
        // The shadow fades out: somewhere under the card it is partly transparent.
        const int shade = qAlpha(bg.pixel(bg.width() / 2, bg.height() - 12));
        QVERIFY2(shade > 0 && shade < 255, qPrintable(QString::number(shade)));
        // Title band and content are solid where the title bar and the columns sit.
        QCOMPARE(qAlpha(bg.pixel(40, 25)), 255);
        QCOMPARE(qAlpha(bg.pixel(bg.width() / 2, 300)), 255);
    }
}

// The marker goes before the last suffix, or at the end if there is none. A dot counts only after
// the last slash, so ":/a.b/name" has no suffix. The suffix keeps its letter case, and spaces stay
// as they are.
void ResourcesTest::doublePathFollowsQtNaming_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("twice");
    QTest::newRow("no suffix") << ":/titlewidget/close_normal"
                               << ":/titlewidget/close_normal@2x";
    QTest::newRow("suffix") << ":/set/Resources/set/box-set.png"
                            << ":/set/Resources/set/box-set@2x.png";
    QTest::newRow("dot in folder only") << ":/a.b/name"
                                        << ":/a.b/name@2x";
    QTest::newRow("space") << ":/x/18red tea.JPG"
                           << ":/x/18red tea@2x.JPG";
}

void ResourcesTest::doublePathFollowsQtNaming() {
    QFETCH(QString, path);
    QFETCH(QString, twice);
    QCOMPARE(ArtPixmap::doublePath(path), twice);
}

// A missing picture comes back as a null pixmap and an empty size, so callers can test for it. At
// ratio 1.0 a picture comes back with that ratio and its 1x pixel size.
void ResourcesTest::loadFallsBackAndReportsMissing() {
    QVERIFY(ArtPixmap::load(QStringLiteral(":/titlewidget/no_such_picture"), 2.0).isNull());
    QVERIFY(ArtPixmap::logicalSize(QStringLiteral(":/titlewidget/no_such_picture")).isEmpty());
    const QPixmap plain = ArtPixmap::load(QString::fromUtf8(res::titlebar::kClose), 1.0);
    QCOMPARE(plain.devicePixelRatio(), 1.0);
    QCOMPARE(plain.size(), QSize(11, 11));
}

// Works in two passes: the first gives each picture a cell and so finds the height of the sheet,
// the second paints. The only check is that the file could be saved; the look is left to the
// person.
void ResourcesTest::writeContactSheet() {
    // Small pictures twice, over white and over the night chrome; large ones scaled down.
    const QStringList paths = allNamedPictures();
    // A small cell is 248 wide and takes 260 with its gap, so six fit in a row. A large one takes
    // 532, so two fit, and the rest of that row can still hold a small one.
    const int columns = 6, cellW = 260, bigW = 520, pad = 12;
    QFont label(QStringLiteral("Noto Sans CJK SC"));
    label.setPixelSize(11);

    QList<QRect> cells;
    QList<QString> order;
    int x = pad, y = pad, rowH = 0;
    // Puts cells from left to right and starts a new row when the next one would pass the right
    // edge. A row is as high as its tallest cell, so rowH has to return to 0 with each new row.
    auto place = [&](const QString &path, int w, int h) {
        if (x + w > pad + columns * cellW) {
            x = pad;
            y += rowH + pad;
            rowH = 0;
        }
        cells << QRect(x, y, w, h);
        order << path;
        x += w + pad;
        rowH = qMax(rowH, h);
    };
    for (const QString &path : paths) {
        const QSize s = ArtPixmap::logicalSize(path);
        if (s.width() > 200) {
            // Keeps the proportions at a width of 504: 1070x670 gives 315 + 36 = 351. The 36 are 8
            // above the picture and 28 below it, where the label goes.
            const int h = s.height() * (bigW - 16) / s.width() + 36;
            place(path, bigW, h);
        } else {
            // Two bands with 16 to spare in each, plus 20 for the label: an 11x11 picture gives 2
            // * 27 + 20 = 74. The minimum of 8 keeps the bands of very flat pictures visible.
            place(path, cellW - pad, 2 * (qMax(s.height(), 8) + 16) + 20);
        }
    }
    // Possible only now, because y and rowH describe the last row once every cell has been placed.
    QImage sheet(pad + columns * cellW, y + rowH + pad, QImage::Format_ARGB32);
    sheet.fill(QColor(0xe9, 0xe6, 0xee));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setFont(label);
    for (int i = 0; i < order.size(); ++i) {
        const QRect cell = cells[i];
        const QPixmap pic = ArtPixmap::load(order[i], 1.0);
        p.fillRect(cell, Qt::white);
        p.setPen(QColor(0x6f, 0x65, 0x85));
        // mid(2) drops the leading ":/" from the path.
        p.drawText(
            cell.adjusted(6, 0, -6, 0), Qt::AlignBottom | Qt::AlignLeft,
            QStringLiteral("%1  %2x%3").arg(order[i].mid(2)).arg(pic.width()).arg(pic.height()));
        // The same limit of 200 as in the first pass; with another one, pictures would be drawn
        // into cells measured for the other kind.
        if (pic.width() > 200) {
            const QSize fit =
                pic.size().scaled(cell.width() - 16, cell.height() - 36, Qt::KeepAspectRatio);
            const QRect target(cell.left() + 8, cell.top() + 8, fit.width(), fit.height());
            // A grey ground under the picture makes its transparent parts stand out from the white
            // cell.
            p.fillRect(target, QColor(0xbf, 0xb8, 0xcc));
            p.drawPixmap(target, pic);
        } else {
            // Undoes the cell height from above: (74 - 20) / 2 = 27 per band. An 11 high picture
            // then starts (27 - 11) / 2 = 8 below the top of its band.
            const int half = (cell.height() - 20) / 2;
            const QRect dark(cell.left(), cell.top() + half, cell.width(), half);
            p.fillRect(dark, QColor(0x1b, 0x10, 0x35));
            const int left = cell.left() + (cell.width() - pic.width()) / 2;
            p.drawPixmap(left, cell.top() + (half - pic.height()) / 2, pic);
            p.drawPixmap(left, dark.top() + (half - pic.height()) / 2, pic);
        }
    }
    // Ends painting before the image is saved, since the painter must be finished with it by then.
    p.end();
    const QString file = outputDir() + QStringLiteral("/art-sheet.png");
    QVERIFY(sheet.save(file));
}

// The main window stands at 0,0, so its numbers are window coordinates. Later pictures cover
// earlier ones, so backgrounds have to be drawn before what lies on them.
void ResourcesTest::writeStudioMockup() {
    // The pictures where the windows put them, so their fit can be judged together.
    QImage canvas(1070 + 460, 1320, QImage::Format_ARGB32);
    canvas.fill(QColor(0x9a, 0x95, 0xa6));
    QPainter p(&canvas);
    // The path goes through statePath() even for the default state 0, so that state must give a
    // path that can be loaded for each picture put here.
    auto put = [&](const char *path, int x, int y, int state = 0) {
        p.drawPixmap(x, y,
                     ArtPixmap::load(ArtPixmap::statePath(QString::fromUtf8(path), state), 1.0));
    };
    using namespace res;
    put(mainwindow::kBackground, 0, 0);
    put(titlebar::kLogo, 50, 15);
    put(titlebar::kFeedback, 903, 15, 1);
    put(titlebar::kSettingsUpdate, 942, 15);
    put(titlebar::kMini, 981, 22);
    put(titlebar::kClose, 1009, 22);
    put(preview::kStage, 35, 50);
    put(preview::kStartButton, 255, 312);
    put(preview::kSideArrow, 655, 250);
    const char *tools[] = {toolbar::kScreen, toolbar::kSound, toolbar::kCamera, toolbar::kRecord,
                           toolbar::kPhoto};
    // Steps of 124 from x = 53 to 549, just below the stage, which ends at y = 530. The states
    // come out as 0, 0, 2, 2, 1, so all three looks appear in one row.
    for (int i = 0; i < 5; ++i)
        put(tools[i], 35 + 18 + i * 124, 537, i == 2 || i == 3 ? 2 : (i == 4 ? 1 : 0));
    put(rightcolumn::kBeautyTab, 705, 60, 2);
    put(rightcolumn::kPropTab, 805, 60, 1);
    put(rightcolumn::kPendantTab, 905, 60);
    put(beauty::kHeader, 705, 120);
    put(beauty::kRestore, 921, 118, 0);
    const char *levels[] = {beauty::kWhiten, beauty::kSmooth, beauty::kSlim, beauty::kEyes};
    for (int i = 0; i < 4; ++i) {
        const int ry = 150 + i * 34;
        put(levels[i], 705, ry);
        // The bar is 220 long and filled by 60, 100, 140 and 180. In the first row the done part
        // runs from 780 to 840, the rest up to 1000, and the knob starts at 834, 6 left of the
        // join. The pictures are used as brushes, so they repeat along the bar.
        const int filled = 60 + i * 40;
        p.fillRect(780, ry + 12, filled, 4,
                   QBrush(QPixmap(QString::fromUtf8(beauty::kSliderDone))));
        p.fillRect(780 + filled, ry + 12, 220 - filled, 4,
                   QBrush(QPixmap(QString::fromUtf8(beauty::kSliderRest))));
        put(beauty::kSliderKnob, 780 + filled - 6, ry + 8);
    }
    put(beauty::kFilterHeader, 705, 296);
    put(beauty::kPreviousGrey, 940, 298);
    put(beauty::kNext, 972, 298);
    for (int i = 0; i < 6; ++i) {
        // Three columns 100 apart and two rows 104 apart: i = 4 lands at 815,430. An 80 high tile
        // with its text, which ends 100 below the tile's top, leaves 4 before the next row.
        const int tx = 715 + (i % 3) * 100, ty = 326 + (i / 3) * 104;
        QLinearGradient g(tx, ty, tx + 80, ty + 80);
        // The hues reach 60 + 5 * 50 = 310 at most and so stay below 360, the end of the range
        // fromHsv() accepts.
        g.setColorAt(0, QColor::fromHsv(20 + i * 50, 90, 230));
        g.setColorAt(1, QColor::fromHsv(60 + i * 50, 140, 150));
        p.fillRect(tx, ty, 80, 80, g);
        // The frame goes on after the gradient, or the fill would cover it.
        if (i == 1 || i == 3)
            put(beauty::kFilterFrame, tx, ty);
        p.setPen(QColor(142, 142, 142));
        p.drawText(QRect(tx, ty + 82, 80, 18), Qt::AlignCenter, QStringLiteral("滤镜"));
    }
    put(mainwindow::kRightBottom, 695, 524);
    put(rightcolumn::kPictureSwitch, 700, 536, 2);
    put(rightcolumn::kEffectSwitch, 860, 536);

    // Dialogs on the same sheet, with their buttons where the windows place them.
    int dx = 20, dy = 690;
    put(settings::kBackground, dx, dy);
    put(titlebar::kClose, dx + 345, dy + 20);
    put(settings::kMirrorBoth, dx + 100, dy + 180);
    put(settings::kMirrorLeftRightOn, dx + 184, dy + 180);
    put(settings::kMirrorUpDown, dx + 268, dy + 180);
    put(update::kUpdate, dx + 200 - 22, dy + 300);
    dx = 420;
    put(photo::kBackground, dx, dy);
    put(titlebar::kClose, dx + 262, dy + 20);
    // A 320x240 area for the photo, from 50 to 290 inside the dialog, which leaves 15 above the
    // buttons.
    p.fillRect(dx + 8, dy + 50, 320, 240, QColor(0x55, 0x44, 0x77));
    put(photo::kStore, dx + 70, dy + 305);
    put(photo::kCancel, dx + 187, dy + 305);
    dx = 780;
    put(update::kBackground, dx, dy);
    put(update::kUpdate, dx + 97, dy + 340);
    put(photo::kCancel, dx + 221, dy + 340);
    dx = 1220;
    put(message::kBackground, dx, dy);
    put(message::kConfirm, dx + 150, dy + 250);
    put(subtitle::kSwitchOn, dx + 20, dy + 20);
    put(subtitle::kSwitchOff, dx + 80, dy + 20);
    put(pendants::kSlot, dx + 20, dy + 60);
    put(pendants::kSlotHover, dx + 113, dy + 60);
    // Below the tallest dialog of the row above, which ends at 690 + 435 = 1125.
    dy = 1140;
    const char *sounds[] = {sound::kEffect, sound::kEffectHover, sound::kEffect};
    for (int i = 0; i < 3; ++i)
        put(sounds[i], 20 + i * 108, dy);
    put(regiontools::kSubMode, 20, dy + 50, 2);
    put(regiontools::kMainMode, 120, dy + 50);
    put(regiontools::kQuit, 220, dy + 50, 1);
    put(pictures::kAdd, 360, dy);
    put(pictures::kDelete, 430, dy, 1);
    put(pictures::kClear, 500, dy);
    put(pictures::kPlay, 580, dy);
    put(pictures::kPlay, 580, dy + 40, 2);
    put(guide::kNext, 700, dy);
    put(guide::kIKnow, 800, dy);
    p.end();
    QVERIFY(canvas.save(outputDir() + QStringLiteral("/art-studio.png")));
}

// Makes the application object before the slots run, which QPixmap needs. The moc file is included
// below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(ResourcesTest)
#include "ResourcesTest.moc"
