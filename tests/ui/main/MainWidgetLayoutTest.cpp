// The studio window's widget tree, page switching, right-column toggle and small picture, as a
// user sees them; screenshots for a person to look at.
#include "StudioFixture.h"

#include "resources/ResourcePaths.h"
#include "ui/capture/RegionCapture.h"
#include "ui/dialogs/CapSetDlg.h"
#include "ui/main/ContentWidget.h"
#include "ui/main/LeftBottomWidget.h"
#include "ui/main/LeftTopWidget.h"
#include "ui/main/RightBottomWidget.h"
#include "ui/main/RightTopHMWidget.h"
#include "ui/main/RightTopTXWidget.h"
#include "ui/main/RightWidget.h"
#include "ui/main/TitleWidget.h"
#include "ui/main/TrayMenu.h"
#include "ui/main/little_widget.h"
#include "ui/output/RecordQuitDlg.h"
#include "ui/output/SubmitDlg.h"
#include "ui/panels/ItemWidget.h"
#include "ui/services/HelpFeedbackWidget.h"
#include "ui/services/update_widget.h"
#include "ui/sound/yinxiao_widget.h"
#include "ui/style/StudioStyle.h"
#include "ui/widgets/PushButton.h"
#include "ui/widgets/message_widget.h"

#include <QAction>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>

using namespace studiotest;

namespace {

// Gives the widget's place in window coordinates however deep it is nested; geometry() would be
// relative to its direct parent. The widget has to be inside the window for mapTo() to work.
QRect geometryIn(QWidget *widget, QWidget *window) {
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Pressed (2) or not (0) for each tab of a group, in id order.
QList<int> tabStates(const QList<PushButton *> &tabs) {
    // Any state other than pressed counts as 0. A tab that merely shows the pointer over it after
    // a click therefore does not disturb the comparison.
    QList<int> states;
    for (PushButton *tab : tabs)
        states << (tab->state() == PushButton::Pressed ? 2 : 0);
    return states;
}

} // namespace

// Each test builds its own Studio, so clicks and sizes from one do not reach the next;
// smallPictureZones() needs no window at all. Slots ending in _data fill the table for the test of
// the same name.
class MainWidgetLayoutTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { initApplication(); }

    // The places are in window coordinates, whatever the parent. They fit together: the preview
    // ends at 50 + 480 = 530, where the tool bar begins, and the left column ends at 35 + 640 =
    // 675, as does the side arrow at 655 + 20.
    void geometry_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("title bar") << "titleWidget" << QRect(35, 15, 1000, 25);
        QTest::newRow("content") << "contentWidget" << QRect(35, 50, 1000, 560);
        // Its right edge, 475 + 200 = 675, meets that of the left column. smallPictureSizes()
        // relies on this corner staying put.
        QTest::newRow("small picture") << "subScreen" << QRect(475, 385, 200, 150);
        QTest::newRow("left column") << "leftWidget" << QRect(35, 50, 640, 550);
        QTest::newRow("preview") << "leftTopWidget" << QRect(35, 50, 640, 480);
        QTest::newRow("tool bar") << "leftBottomWidget" << QRect(35, 530, 640, 70);
        QTest::newRow("start broadcast") << "startBroadcastButton" << QRect(255, 312, 189, 72);
        QTest::newRow("side arrow") << "sideArrowButton" << QRect(655, 250, 20, 80);
        QTest::newRow("right column") << "rightWidget" << QRect(695, 50, 320, 570);
        QTest::newRow("picture pages") << "rightTopHMWidget" << QRect(695, 54, 320, 470);
        QTest::newRow("shelf") << "rightBottomWidget" << QRect(695, 520, 320, 100);
        QTest::newRow("close") << "closeButton" << QRect(1009, 22, 11, 11);
        QTest::newRow("minimise") << "miniButton" << QRect(981, 22, 13, 11);
        QTest::newRow("settings") << "settingsButton" << QRect(942, 15, 24, 24);
    }
    void geometry() {
        QFETCH(QString, name);
        QFETCH(QRect, expected);
        Studio studio;
        QVERIFY(studio.show());
        // The window's own size comes first, as the places in the table hold only for the full
        // width with the right column shown.
        QCOMPARE(studio.window->size(), QSize(1070, 670));
        QVERIFY(studio.window->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(studio.window->testAttribute(Qt::WA_TranslucentBackground));
        auto *widget = studio.window->findChild<QWidget *>(name);
        QVERIFY2(widget, qPrintable(name));
        QCOMPARE(geometryIn(widget, studio.window.get()), expected);
    }

    // The five tool buttons sit side by side at the image buttons' size.
    void toolBar() {
        Studio studio;
        QVERIFY(studio.show());
        // Carries the right edge of the button before. QRect::right() is the last column inside,
        // so a button 92 wide at 100 ends at 191 and the next may start at 192: touching is
        // allowed, overlapping is not.
        int previousRight = 0;
        for (const char *name :
             {"screenButton", "soundButton", "cameraButton", "recordButton", "photoButton"}) {
            auto *button = studio.child<PushButton>(name);
            QVERIFY2(button, name);
            QCOMPARE(button->size(), QSize(92, 56));
            const QRect rect = geometryIn(button, studio.window.get());
            QVERIFY(rect.left() > previousRight);
            // The tool bar starts at 530 and is 70 high, so the buttons may not reach past 600.
            QVERIFY(rect.bottom() <= 600);
            previousRight = rect.right();
        }
    }

    // Clicks on the tabs of one group: the shown page and which tab shows pressed.
    void tabSequences_data() {
        // The clicks are a string of tab ids taken from left to right: "321" clicks the third,
        // second and first tab. An empty string checks the state at the start. The states hold one
        // number for each tab, 2 for pressed and 0 for not, as tabStates() gives them.
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("clicks");
        QTest::addColumn<int>("shownId");
        QTest::addColumn<QList<int>>("states");
        QTest::addColumn<QString>("page");
        using L = QList<int>;
        QTest::newRow("pictures at start") << "hm"
                                           << "" << 1 << L{2, 0, 0} << "beautyPage";
        QTest::newRow("props") << "hm"
                               << "2" << 2 << L{0, 2, 0} << "propScrollArea";
        QTest::newRow("pendants") << "hm"
                                  << "3" << 3 << L{0, 0, 2} << "pendantPage";
        QTest::newRow("props then pendants") << "hm"
                                             << "23" << 3 << L{0, 0, 2} << "pendantPage";
        // A second click on the same tab must not release it, as a simple toggle would; otherwise
        // the group would show a page with no tab pressed.
        QTest::newRow("same tab twice") << "hm"
                                        << "22" << 2 << L{0, 2, 0} << "propScrollArea";
        QTest::newRow("back to beauty") << "hm"
                                        << "321" << 1 << L{2, 0, 0} << "beautyPage";
        // This group starts on its second tab, unlike the two others, which start on their first.
        QTest::newRow("effects at start") << "tx"
                                          << "" << 2 << L{0, 2} << "subtitlePage";
        QTest::newRow("slideshow") << "tx"
                                   << "1" << 1 << L{2, 0} << "picturePage";
        QTest::newRow("slideshow and back") << "tx"
                                            << "12" << 2 << L{0, 2} << "subtitlePage";
        // The shelf's tabs choose between the two groups of pages above it, so the page expected
        // here is a whole group and not a page inside one.
        QTest::newRow("shelf at start") << "shelf"
                                        << "" << 1 << L{2, 0} << "rightTopHMWidget";
        QTest::newRow("effect pages") << "shelf"
                                      << "2" << 2 << L{0, 2} << "rightTopTXWidget";
        QTest::newRow("effects and back") << "shelf"
                                          << "21" << 1 << L{2, 0} << "rightTopHMWidget";
        QTest::newRow("effects twice") << "shelf"
                                       << "22" << 2 << L{0, 2} << "rightTopTXWidget";
    }
    void tabSequences() {
        QFETCH(QString, group);
        QFETCH(QString, clicks);
        QFETCH(int, shownId);
        QFETCH(QList<int>, states);
        QFETCH(QString, page);
        Studio studio;
        QVERIFY(studio.show());
        RightWidget *right = studio.window->rightColumn();
        QList<PushButton *> tabs;
        // The groups are reached through different calls, so each branch wraps its own in these
        // two functions and the clicks and checks below are written once.
        std::function<int()> shown;
        std::function<QWidget *()> current;
        if (group == "hm") {
            auto *hm = right->pictureGroup();
            tabs = {hm->tab(1), hm->tab(2), hm->tab(3)};
            shown = [hm] { return hm->shownId(); };
            current = [hm] { return hm->currentPage(); };
        } else if (group == "tx") {
            auto *tx = right->effectGroup();
            tabs = {tx->tab(1), tx->tab(2)};
            shown = [tx] { return tx->shownId(); };
            current = [tx] { return tx->currentPage(); };
            // The column starts with the picture pages, so the effect pages are brought up first;
            // their tabs have to be on screen to take the clicks.
            QTest::mouseClick(right->bottom()->tab(2), Qt::LeftButton);
        } else {
            auto *shelf = right->bottom();
            tabs = {shelf->tab(1), shelf->tab(2)};
            shown = [shelf] { return shelf->shownId(); };
            // The shelf knows which tab is chosen, but the group shown for it is held by the right
            // column, so that is asked instead.
            current = [right] { return right->currentGroup(); };
        }
        // Ids count from 1 and the list from 0, so the click "3" goes to index 2.
        for (const QChar click : clicks)
            QTest::mouseClick(tabs.at(click.digitValue() - 1), Qt::LeftButton);
        QCOMPARE(shown(), shownId);
        QCOMPARE(tabStates(tabs), states);
        QCOMPARE(current()->objectName(), page);
    }

    // The side arrow hides the right column (710 wide) and brings it back with the same pages.
    void sideArrowToggles() {
        Studio studio;
        QVERIFY(studio.show());
        RightWidget *right = studio.window->rightColumn();
        // Leaves the starting pages on purpose. Had the column been hidden as it opened, a column
        // that forgot its pages and started afresh would pass as well.
        QTest::mouseClick(right->bottom()->tab(2), Qt::LeftButton);
        QTest::mouseClick(right->effectGroup()->tab(1), Qt::LeftButton);
        LeftTopWidget *preview = studio.window->preview();
        auto *arrow = studio.child<QPushButton>("sideArrowButton");

        // The preview sits at (35, 50), so this point is (665, 290) in the window. That lies on
        // the arrow, which covers 655 to 674 across and 250 to 329 down.
        clickAt(preview, QPoint(630, 240));
        // The window loses 1070 - 710 = 360 pixels, and the title bar and content lose the same:
        // 1000 - 360 = 640.
        QCOMPARE(studio.window->width(), 710);
        QCOMPARE(studio.window->title()->width(), 640);
        QCOMPARE(studio.window->content()->width(), 640);
        QVERIFY(!right->isVisible());
        QVERIFY(!studio.window->rightShown());
        QCOMPARE(studio.window->backgroundPath(), QLatin1String(res::mainwindow::kHalfBackground));
        // The arrow belongs to the left part and keeps its place, so the next click finds it where
        // it was.
        QCOMPARE(geometryIn(arrow, studio.window.get()).topLeft(), QPoint(655, 250));
        // The close button moves along with the shorter title bar: its last column was 1009 + 11 -
        // 1 = 1019, and 1019 - 360 = 659.
        QCOMPARE(geometryIn(studio.child<QWidget>("closeButton"), studio.window.get()).right(),
                 659);
        QTest::qWait(50);
        saveScreenshot(studio.window.get(), QStringLiteral("studio-half.png"));

        QTest::mouseClick(arrow, Qt::LeftButton);
        QCOMPARE(studio.window->width(), 1070);
        QCOMPARE(studio.window->title()->width(), 1000);
        QVERIFY(right->isVisible());
        QCOMPARE(studio.window->backgroundPath(), QLatin1String(res::mainwindow::kBackground));
        // The group, its page and the pressed tabs have to match the two clicks made before
        // hiding. The picture group was not touched and still stands on its first page.
        QCOMPARE(right->currentGroup(), right->effectGroup());
        QCOMPARE(right->effectGroup()->shownId(), 1);
        QCOMPARE(right->effectGroup()->tab(1)->state(), int(PushButton::Pressed));
        QCOMPARE(right->bottom()->tab(2)->state(), int(PushButton::Pressed));
        QCOMPARE(right->pictureGroup()->shownId(), 1);
    }

    // The small picture keeps its bottom-right corner, whoever sizes it.
    void smallPictureSizes() {
        Studio studio;
        QVERIFY(studio.show());
        little_widget *little = studio.window->subScreenWidget();
        // The reference for the whole test. QRect::bottomRight() is the last pixel inside the
        // rectangle, so it stays equal through a change of size only when the top-left corner
        // moves by the full difference.
        const QPoint corner = little->geometry().bottomRight();
        // Going from 200x150 to 320x180 has to move the top-left corner 120 to the left and 30 up
        // for the other corner to stay.
        little->resetSize(320, 180);
        QCOMPARE(little->geometry().bottomRight(), corner);
        QCOMPARE(little->size(), QSize(320, 180));
        // The aspect follows the new size, 16:9 here, and is what a later drag keeps. That is why
        // the size is set back to 200x150 before the drag below.
        QCOMPARE(little->aspect(), QSize(320, 180));
        QCOMPARE(little->pictureSize(), QSize(320, 180));

        // Dragging the top-left corner keeps the aspect and the corner.
        little->resetSize(200, 150);
        // The pointer moves in before any button is down, because the zone under it is expected to
        // be known, as the check below shows, before the press starts a drag.
        QTest::mouseMove(little, QPoint(1, 1));
        dragMove(little, QPoint(1, 1));
        QCOMPARE(little->zone(), int(little_widget::TopLeft));
        QTest::mousePress(little, Qt::LeftButton, {}, QPoint(1, 1));
        QVERIFY(little->pressed());
        const QPoint origin = studio.window->pos();
        dragMove(little, QPoint(-99, 1));
        QTest::mouseRelease(little, Qt::LeftButton, {}, QPoint(-99, 1));
        // Dragging inside the studio can also move the frameless window; a drag that began on the
        // picture's corner must resize the picture and leave the window where it was.
        QCOMPARE(studio.window->pos(), origin);
        QCOMPARE(little->geometry().bottomRight(), corner);
        // The left edge follows the cursor; the height follows the 4:3 aspect.
        QCOMPARE(little->width(), 299);
        // The height is worked out from the distance between the first and last column, 299 - 1 =
        // 298. 298 * 150 / 200 is 223 in whole numbers, and adding the first row back gives 224.
        QCOMPARE(little->height(), 298 * 150 / 200 + 1);

        // Back to the start only while the desktop is the main picture.
        studio.session->sources().chooseScreenAsSmall();
        // With the desktop as the small picture this call has to change nothing, so the width from
        // the drag is still there. The same call after the switch below puts the picture back.
        little->recoverGeometry();
        QCOMPARE(little->width(), 299);
        studio.session->sources().chooseScreenAsMain();
        little->recoverGeometry();
        QCOMPARE(little->geometry(), little_widget::kStartGeometry);
    }

    // The points are tried on a picture at (100, 50) of 200x150, so it covers columns 100 to 299
    // and rows 50 to 199, with an edge 4 pixels wide. The point at x = 104 is exactly 4 away and
    // still counts as the left edge.
    void smallPictureZones_data() {
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("zone");
        QTest::newRow("top-left corner") << QPoint(102, 52) << int(little_widget::TopLeft);
        QTest::newRow("left edge") << QPoint(104, 120) << int(little_widget::LeftEdge);
        QTest::newRow("top edge") << QPoint(150, 50) << int(little_widget::TopEdge);
        QTest::newRow("inside") << QPoint(150, 120) << int(little_widget::None);
        // The right side and the bottom have no zone, since the bottom-right corner stays fixed
        // while the picture is resized.
        QTest::newRow("right edge") << QPoint(299, 120) << int(little_widget::None);
        // Lies on the leftmost column, yet in the bottom corner, where the left edge no longer
        // counts. The next row checks the same for the top edge at its right end.
        QTest::newRow("bottom-left") << QPoint(100, 199) << int(little_widget::None);
        QTest::newRow("top-right") << QPoint(298, 50) << int(little_widget::None);
        QTest::newRow("outside") << QPoint(99, 120) << int(little_widget::None);
    }
    void smallPictureZones() {
        QFETCH(QPoint, point);
        QFETCH(int, zone);
        QCOMPARE(little_widget::zoneAt(point, QRect(100, 50, 200, 150), 4), zone);
    }

    // The region's size reaches the small picture, straight from the region capture the tool
    // bar opens, only while the desktop is the small one; making it the main one puts the
    // small picture back.
    void regionSizeToSmallPicture() {
        Studio studio;
        RegionCapture region(*studio.session);
        // Sending the tool bar's signal by hand passes the region to the window, which ties it to
        // the small picture. Without this line the signals sent below would reach nothing, and no
        // region window has to be opened for it.
        emit studio.window->toolBar()->openRegionCapture(&region);
        little_widget *little = studio.window->subScreenWidget();
        studio.session->sources().chooseScreenAsMain();
        // With the desktop as the main picture the size has to be ignored, so the small picture
        // keeps its starting place. The same size is sent again after the switch and then has to
        // count.
        emit region.smallPictureFrameChanged(0, 0, 800, 600);
        QCOMPARE(little->geometry(), little_widget::kStartGeometry);
        studio.session->sources().chooseScreenAsSmall();
        const QSize screen = QGuiApplication::primaryScreen()->size();
        emit region.smallPictureFrameChanged(10, 10, 800, 600);
        // The region is scaled from the screen to the 640x480 picture in whole numbers. On a
        // 1920x1080 screen, 800 * 640 / 1920 and 600 * 480 / 1080 both give 266, so the aspect
        // becomes 266x266. The real screen size is used because test machines differ.
        QCOMPARE(little->aspect(), QSize(800 * 640 / screen.width(), 600 * 480 / screen.height()));
        // Comes before the signal, because the small picture goes back to its start only while the
        // desktop is the main one.
        studio.session->sources().chooseScreenAsMain();
        emit region.restoreSubPicture();
        QCOMPARE(little->geometry(), little_widget::kStartGeometry);
    }

    // The studio opens centred on the screen, as the guide does; a position the user left it at
    // is taken back unless it lies on no screen any more.
    void opensCentredOrWhereItWasLeft() {
        // The available area leaves out task bars and panels, so the centre may differ from that
        // of the whole screen.
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        Studio studio;
        MainWidget &window = *studio.window;
        window.centreOnScreen();
        QCOMPARE(window.geometry().center(), available.center());
        window.restorePosition(QPoint(100, 80));
        QCOMPARE(window.pos(), QPoint(100, 80));
        // Only the column is off the screen here while the row is a good one; a single bad
        // coordinate has to be enough to centre the window.
        window.restorePosition(QPoint(available.right() + 500, 80));
        QCOMPARE(window.geometry().center(), available.center());
        // On a screen that starts at row 0, a window 670 high placed at -400 would still reach
        // down to row 269. It is centred all the same, so a mere overlap with the screen does not
        // keep a position.
        window.restorePosition(QPoint(100, -400));
        QCOMPARE(window.geometry().center(), available.center());
        // A new studio window is centred before anyone moves it.
        studio.window.reset();
        // The old window was destroyed by reset() just before. Assigning alone would build the new
        // one while the old still lived, and for a moment both would work on the same session.
        studio.window = std::make_unique<MainWidget>(*studio.session);
        QCOMPARE(studio.window->geometry().center(), available.center());
    }

    // Both rows of filter tiles, captions included, end above the divider of the shelf below.
    void filterCaptionsClearTheDivider() {
        Studio studio;
        QVERIFY(studio.show());
        RightWidget *right = studio.window->rightColumn();
        // The divider is the top of the shelf. It, the captions and the tiles are all mapped into
        // the right column, so their rows can be compared directly.
        const int divider = right->bottom()->mapTo(right, QPoint(0, 0)).y();
        for (int i = 0; i < 6; ++i) {
            auto *tile =
                studio.child<ItemWidget>(qPrintable(QStringLiteral("filterTile%1").arg(i)));
            QVERIFY(tile && tile->isVisible());
            // The label is found by its text, which equals the tile's caption; other labels in a
            // tile are passed over.
            QLabel *caption = nullptr;
            for (QLabel *label : tile->findChildren<QLabel *>())
                if (label->text() == tile->caption())
                    caption = label;
            QVERIFY(caption);
            const QRect shown(caption->mapTo(right, QPoint(0, 0)), caption->size());
            // Uses the height of the font and not that of the label, since a label may be taller
            // or lower than the letters in it.
            const int textBottom = shown.top() + caption->fontMetrics().height();
            // The tile's lower end is a second limit, because a child is cut off where its parent
            // ends, even if the divider is further down.
            const int tileBottom = tile->mapTo(right, QPoint(0, tile->height())).y();
            // Asks for 2 free pixels above the divider: with the divider at row 470 the text may
            // end at 468 at the latest.
            QVERIFY2(
                textBottom <= divider - 2 && textBottom <= tileBottom,
                qPrintable(QStringLiteral("tile %1: text ends at %2, tile at %3, divider at %4")
                               .arg(i)
                               .arg(textBottom)
                               .arg(tileBottom)
                               .arg(divider)));
        }
    }

    // Every button of the title bar says what it does.
    void titleButtonsSayWhatTheyDo_data() {
        // The expected tips are the Chinese source texts, so the test holds only while no other
        // language is installed in the application.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("tip");
        QTest::newRow("feedback") << "feedbackButton"
                                  << "问题反馈";
        QTest::newRow("settings") << "settingsButton"
                                  << "设置";
        QTest::newRow("minimise") << "miniButton"
                                  << "最小化";
        QTest::newRow("close") << "closeButton"
                               << "关闭";
    }
    void titleButtonsSayWhatTheyDo() {
        QFETCH(QString, button);
        QFETCH(QString, tip);
        Studio studio;
        // Searches inside the title bar only, so a button of the same name elsewhere in the studio
        // cannot stand in for it.
        auto *widget = studio.window->title()->findChild<QPushButton *>(button);
        QVERIFY(widget);
        QCOMPARE(widget->toolTip(), tip);
    }

    // Windows besides the studio carry a name of their own (the program's name follows it in the
    // task bar) and the program's icon.
    void extraWindowsHaveNameAndIcon() {
        Studio studio;
        QCOMPARE(QGuiApplication::applicationDisplayName(), StudioStyle::displayName());
        QVERIFY(!QGuiApplication::windowIcon().isNull());
        QImage photo(64, 48, QImage::Format_RGB32);
        photo.fill(Qt::gray);
        // The list owns the windows, which have no parent to delete them. It is declared after the
        // studio and so goes first, while the session that the settings dialog was given still
        // exists.
        std::vector<std::unique_ptr<QWidget>> windows;
        windows.emplace_back(new CapSetDlg(*studio.session));
        windows.emplace_back(new HelpFeedbackWidget);
        windows.emplace_back(new update_widget(QStringLiteral("1.2.0"), 1, QString(), QString()));
        windows.emplace_back(new yinxiao_widget);
        windows.emplace_back(new SubmitDlg(photo));
        windows.emplace_back(new RecordQuitDlg(QStringLiteral("/tmp")));
        windows.emplace_back(new message_widget(QStringLiteral("提示文字")));
        for (const auto &window : windows) {
            const QString title = window->windowTitle();
            // Prints the object name, as there is no title to tell which window failed; the checks
            // after it can name the window by its title.
            QVERIFY2(!title.isEmpty(), qPrintable(window->objectName()));
            QVERIFY2(title != QCoreApplication::applicationName(), qPrintable(title));
            // An underscore points to a class name left as a title, such as update_widget, and not
            // to words meant for the user.
            QVERIFY2(!title.contains(QLatin1Char('_')), qPrintable(title));
            QVERIFY2(!window->windowIcon().isNull(), qPrintable(title));
        }
    }

    // Tiles scrolled away from under a still pointer lose their hover frame at once.
    void hoverFollowsTheScrolledGrid() {
        Studio studio;
        QVERIFY(studio.show());
        RightWidget *right = studio.window->rightColumn();
        // The props page is not the one shown at the start, and its tiles have to be on screen for
        // the hover to mean anything.
        QTest::mouseClick(right->pictureGroup()->tab(2), Qt::LeftButton);
        auto *area = studio.child<QScrollArea>("propScrollArea");
        QVERIFY(area && area->isVisible());
        QScrollBar *bar = area->verticalScrollBar();
        // With nothing to scroll, setting the bar to its maximum would leave the tile under the
        // pointer, and the test would say nothing.
        QVERIFY(bar->maximum() > 0);
        auto *tile = studio.child<ItemWidget>("propTile0");
        // Taken before the pointer arrives, as the picture to compare with both during the hover
        // and after the scroll.
        const QImage plain = tile->shownPicture();
        // The pointer rests on the first tile, which shows its hover frame.
        QCursor::setPos(tile->mapToGlobal(tile->rect().center()));
        // The event is sent by hand, because moving the cursor does not bring an enter event at
        // once on each platform the tests may run on.
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(tile, &enter);
        QVERIFY(tile->shownPicture() != plain);
        // The grid scrolls to its end: the tile moves away from the pointer.
        bar->setValue(bar->maximum());
        // Confirms that the scroll carried the tile out from under the pointer. No leave event is
        // sent and no events are processed in between, so the frame has to go as part of the
        // scroll itself.
        QVERIFY(!tile->rect().contains(tile->mapFromGlobal(QCursor::pos())));
        QCOMPARE(tile->shownPicture(), plain);
    }

    // For a person to look at: the studio at start, buttons under the mouse, the tray menu.
    void screenshots() {
        Studio studio;
        QVERIFY(studio.show());
        QTest::qWait(100);
        saveScreenshot(studio.window.get(), QStringLiteral("studio-start.png"));

        auto *record = studio.child<PushButton>("recordButton");
        // Places the pointer on the button; the enter event that follows brings up its hover look
        // without waiting for the platform to send one.
        QTest::mouseMove(record);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(record, &enter);
        // Sets the pressed look directly. A real click would also set off what the button does,
        // and the look would be gone after the release.
        studio.child<PushButton>("photoButton")->setPressed();
        QApplication::sendEvent(studio.child<PushButton>("propTab"), &enter);
        QTest::qWait(50);
        saveScreenshot(studio.window.get(), QStringLiteral("studio-hover-press.png"));

        TrayMenu *menu = studio.window->trayMenu();
        // The order of the entries is fixed here as well as their words, since they are taken by
        // position.
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("显示主界面"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("退出"));
        QCOMPARE(studio.window->trayIcon()->toolTip(), QStringLiteral("Vantorelle直播伴侣"));
        menu->popup(QPoint(200, 200));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        // Marks the first entry as if the mouse were over it, so the screenshot shows the
        // highlight without depending on where the pointer is.
        menu->setActiveAction(menu->actions().at(0));
        QTest::qWait(50);
        saveScreenshot(menu, QStringLiteral("studio-tray-menu.png"));
        // An open menu holds the mouse and keyboard, so it is closed before the window goes away.
        menu->hide();
    }
};

QTEST_MAIN(MainWidgetLayoutTest)
#include "MainWidgetLayoutTest.moc"
