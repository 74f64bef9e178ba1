// Every window of the studio from the keyboard and through a screen reader's eyes: each control
// is in Qt's accessibility tree with a name and a role, Tab reaches each one, Escape closes the
// dialogs, the effect tiles move with the arrows and report their state, and the focus ring is
// drawn in the studio's accent colour (screenshots in test-output/keyboard).
#include "FakeStudio.h"

#include "effects/EffectCatalogues.h"
#include "resources/ArtPixmap.h"
#include "ui/capture/CapScreenToolWidget.h"
#include "ui/dialogs/CapSetDlg.h"
#include "ui/guide/WelcomeWidget.h"
#include "ui/main/MainWidget.h"
#include "ui/output/RecordQuitDlg.h"
#include "ui/output/SubmitDlg.h"
#include "ui/panels/ItemWidget.h"
#include "ui/panels/ZnlvjingWidget.h"
#include "ui/services/HelpFeedbackWidget.h"
#include "ui/services/update_widget.h"
#include "ui/sound/yinxiao_widget.h"
#include "ui/style/FocusRing.h"
#include "ui/style/KeyboardFocus.h"
#include "ui/style/StudioStyle.h"
#include "ui/widgets/ColorFrame.h"
#include "ui/widgets/message_widget.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kShots = QStringLiteral(SCREENSHOT_DIR "/keyboard");

void save(QWidget *window, const QString &name) {
    QDir().mkpath(kShots);
    QVERIFY(window->grab().save(kShots + QLatin1Char('/') + name));
}

// The controls a user acts on; scroll bars come with the views they scroll.
bool interactive(const QWidget *w) {
    if (qobject_cast<const QScrollBar *>(w))
        return false;
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QAbstractSlider *>(w) ||
           qobject_cast<const QComboBox *>(w) || qobject_cast<const QTextEdit *>(w) ||
           qobject_cast<const QPlainTextEdit *>(w) || qobject_cast<const QLineEdit *>(w) ||
           qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const ItemWidget *>(w) ||
           qobject_cast<const ColorFrame *>(w);
}

bool interactiveRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::ButtonMenu:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Slider:
    case QAccessible::SpinBox:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::PageTab:
        return true;
    default:
        return false;
    }
}

// The controls of a window a user can see (not hidden, not outside the window), in no
// particular order.
QList<QWidget *> visibleControls(QWidget *window) {
    QList<QWidget *> found;
    for (QWidget *w : window->findChildren<QWidget *>())
        if (w->isVisible() && !w->visibleRegion().isEmpty() && w->window() == window &&
            interactive(w))
            found << w;
    return found;
}

QString describe(const QWidget *w) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QLatin1String(w->metaObject()->className()), w->objectName());
}

// Walks Qt's accessibility tree below a node; every visible interactive node needs a name and
// a role a screen reader can act on. The widgets met are collected.
void walk(QAccessibleInterface *node, QStringList &problems, QSet<QObject *> &met, int depth = 0) {
    if (depth > 40)
        return;
    for (int i = 0; i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        if (child == nullptr || !child->isValid() || child->state().invisible)
            continue;
        auto *widget = qobject_cast<QWidget *>(child->object());
        // A closed drop-down list's popup is hidden though its interface does not say so.
        if (widget != nullptr && !widget->isVisible())
            continue;
        const bool control =
            (widget != nullptr && interactive(widget) && child->object() != node->object()) ||
            interactiveRole(child->role());
        if (control) {
            const QString where = widget ? describe(widget) : QStringLiteral("item");
            if (child->text(QAccessible::Name).trimmed().isEmpty())
                problems << where + QStringLiteral(" has no accessible name");
            if (!interactiveRole(child->role()))
                problems << where + QStringLiteral(" has role %1").arg(int(child->role()));
            if (widget)
                met.insert(widget);
        }
        walk(child, problems, met, depth + 1);
    }
}

QStringList accessibilityProblems(QWidget *window) {
    QStringList problems;
    QSet<QObject *> met;
    walk(QAccessible::queryAccessibleInterface(window), problems, met);
    for (QWidget *control : visibleControls(window))
        if (!met.contains(control))
            problems << describe(control) + QStringLiteral(" is missing from the tree");
    return problems;
}

// A key as the keyboard delivers it: to the focused widget, else to the active window.
void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget *target = QApplication::focusWidget();
    if (target == nullptr)
        target = QApplication::activeWindow();
    QVERIFY2(target, "no window has the keyboard");
    QTest::keyClick(target, Qt::Key(key), modifiers);
}

// What the window manager does for a new window: gives it the keyboard.
bool activate(QWidget *window) {
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Presses Tab until `wanted` has the focus; false when the chain goes round without it.
bool tabTo(QWidget *wanted, int limit = 80) {
    for (int i = 0; i < limit && QApplication::focusWidget() != wanted; ++i)
        press(Qt::Key_Tab);
    return QApplication::focusWidget() == wanted;
}

// The controls that Tab never reaches, going round the window's chain twice.
QStringList unreachable(QWidget *window) {
    const QList<QWidget *> controls = visibleControls(window);
    QSet<QWidget *> reached;
    if (QApplication::focusWidget())
        reached.insert(QApplication::focusWidget());
    for (int i = 0; i < 2 * controls.size() + 4; ++i) {
        press(Qt::Key_Tab);
        if (QApplication::focusWidget())
            reached.insert(QApplication::focusWidget());
    }
    QStringList missing;
    for (QWidget *control : controls)
        if (!reached.contains(control) && control->isEnabled())
            missing << describe(control);
    return missing;
}

struct WindowCase {
    const char *name;
    std::function<QWidget *(FakeStudio &)> make;
    bool escapeCloses;
};

QList<WindowCase> windowCases() {
    return {
        {"guide", [](FakeStudio &) { return new WelcomeWidget; }, false},
        {"settings", [](FakeStudio &s) { return new CapSetDlg(s); }, true},
        {"sound board", [](FakeStudio &) { return new yinxiao_widget; }, true},
        {"feedback", [](FakeStudio &) { return new HelpFeedbackWidget; }, true},
        {"update",
         [](FakeStudio &) {
             return new update_widget(QStringLiteral("1.2.0"), 1, QStringLiteral("新功能"),
                                      QStringLiteral("https://example.com/setup.exe"));
         },
         true},
        {"record quit", [](FakeStudio &) { return new RecordQuitDlg(QStringLiteral("/tmp")); },
         true},
        {"photo",
         [](FakeStudio &) {
             QImage photo(320, 180, QImage::Format_RGB32);
             photo.fill(Qt::darkCyan);
             return new SubmitDlg(photo);
         },
         true},
        {"message",
         [](FakeStudio &) { return new message_widget(QStringLiteral("摄像头在别处使用了！")); },
         true},
        {"region tools", [](FakeStudio &s) { return new CapScreenToolWidget(s, 100, 100, 480); },
         false},
    };
}

// The right column's tabs; each shows a page of its own controls.
const char *const kStudioPages[][2] = {
    {"pictureSwitch", "beautyTab"},  {"pictureSwitch", "propTab"},
    {"pictureSwitch", "pendantTab"}, {"effectSwitch", "pictureTab"},
    {"effectSwitch", "subtitleTab"},
};

} // namespace

class KeyboardAccessTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void dialogsAndToolWindows();
    void studioPages();
    void tilesMoveWithArrowsAndReportTheirState();
    void focusRingIsRoundOnRoundButtonsAndShownOnlyForTheKeyboard();
    void soundBoardNumberKeysStillPlayWithFocusOnAControl();

private:
    QTemporaryDir m_pictures;
};

void KeyboardAccessTest::initTestCase() {
    ArtPixmap::registerCollection();
    StudioStyle::apply(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(m_pictures.isValid());
}

// Each window: names and roles in the tree, every control reached by Tab, and Escape closing
// the ones that are dialogs.
void KeyboardAccessTest::dialogsAndToolWindows() {
    for (const WindowCase &entry : windowCases()) {
        FakeStudio studio;
        std::unique_ptr<QWidget> window(entry.make(studio));
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        QVERIFY2(activate(window.get()), entry.name);
        const QStringList problems = accessibilityProblems(window.get());
        QVERIFY2(problems.isEmpty(),
                 qPrintable(QLatin1String(entry.name) + ": " + problems.join("; ")));
        const QStringList missed = unreachable(window.get());
        QVERIFY2(missed.isEmpty(), qPrintable(QLatin1String(entry.name) + ": Tab never reaches " +
                                              missed.join(", ")));
        save(window.get(),
             QString::fromLatin1(entry.name).replace(' ', '-') + QStringLiteral(".png"));
        if (entry.escapeCloses) {
            press(Qt::Key_Escape);
            QTRY_VERIFY2(!window->isVisible(), entry.name);
        }
    }
}

void KeyboardAccessTest::studioPages() {
    FakeStudio studio;
    // A picture in the slideshow list, so the list has an item to name.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    const QString path = m_pictures.filePath(QStringLiteral("beach.png"));
    QVERIFY(picture.save(path));
    studio.slides = QStringList{path};
    MainWidget window(studio);
    QVERIFY(activate(&window));

    // Tab goes round as the eye reads: title bar left to right, preview, tool bar, the right
    // column's tabs, its page, the switch below.
    QVERIFY(tabTo(window.findChild<QWidget *>(QStringLiteral("feedbackButton"))));
    QStringList round;
    do {
        round << QApplication::focusWidget()->objectName();
        press(Qt::Key_Tab);
    } while (QApplication::focusWidget()->objectName() != round.first() && round.size() < 100);
    const QStringList landmarks{
        "feedbackButton", "settingsButton", "miniButton",  "closeButton",   "startBroadcastButton",
        "screenButton",   "cameraButton",   "photoButton", "beautyTab",     "pendantTab",
        "restoreButton",  "filterTile0",    "filterTile5", "pictureSwitch", "effectSwitch"};
    int last = -1;
    for (const QString &name : landmarks) {
        const int at = round.indexOf(name);
        QVERIFY2(at > last, qPrintable(name + " out of place in: " + round.join(", ")));
        last = at;
    }

    for (const auto &page : kStudioPages) {
        window.findChild<QPushButton *>(QLatin1String(page[0]))->click();
        window.findChild<QPushButton *>(QLatin1String(page[1]))->click();
        const QStringList problems = accessibilityProblems(&window);
        QVERIFY2(problems.isEmpty(),
                 qPrintable(QLatin1String(page[1]) + ": " + problems.join("; ")));
        const QStringList missed = unreachable(&window);
        QVERIFY2(missed.isEmpty(),
                 qPrintable(QLatin1String(page[1]) + ": Tab never reaches " + missed.join(", ")));
    }
    // Escape does not close the studio itself.
    press(Qt::Key_Escape);
    QVERIFY(window.isVisible());
}

void KeyboardAccessTest::tilesMoveWithArrowsAndReportTheirState() {
    FakeStudio studio;
    ZnlvjingWidget grid(studio);
    QVERIFY(activate(&grid));

    // Three tiles a row: Right goes along the row, Down to the row below, Left and Up back;
    // the grid's edge holds the focus.
    grid.tile(0)->setFocus(Qt::TabFocusReason);
    const struct {
        int key;
        int focused;
    } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2}, {Qt::Key_Down, 5},
                 {Qt::Key_Down, 5},  {Qt::Key_Left, 4},  {Qt::Key_Up, 1},    {Qt::Key_Up, 1}};
    for (const auto &step : steps) {
        press(step.key);
        QCOMPARE(QApplication::focusWidget(), grid.tile(step.focused));
    }

    // Space turns the filter on; the tile says so; Return turns it off again.
    ItemWidget *tile = grid.tile(1);
    QAccessibleInterface *tileFace = QAccessible::queryAccessibleInterface(tile);
    QCOMPARE(tileFace->text(QAccessible::Name), tile->caption());
    QVERIFY(!tileFace->text(QAccessible::Description).isEmpty());
    QVERIFY(tileFace->state().checkable);
    QVERIFY(!tileFace->state().checked);
    press(Qt::Key_Space);
    const std::string filter =
        EffectCatalogues::filterNameForCaption(tile->caption().toStdString());
    QCOMPARE(studio.filterNames, std::vector<std::string>{filter});
    QVERIFY(tileFace->state().checked);
    press(Qt::Key_Return);
    QVERIFY(studio.filterNames.empty());
    QVERIFY(!tileFace->state().checked);

    // A screen reader's press action is the click; another tile's choice unmarks this one.
    QVERIFY(tileFace->actionInterface());
    tileFace->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(tileFace->state().checked);
    QAccessible::queryAccessibleInterface(grid.tile(3))
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(!tileFace->state().checked);
    QVERIFY(QAccessible::queryAccessibleInterface(grid.tile(3))->state().checked);

    // The next page's tiles are named by their new captions.
    grid.showFilter(QStringLiteral("next"));
    QCOMPARE(QAccessible::queryAccessibleInterface(grid.tile(0))->text(QAccessible::Name),
             grid.tile(0)->caption());
}

void KeyboardAccessTest::focusRingIsRoundOnRoundButtonsAndShownOnlyForTheKeyboard() {
    FakeStudio studio;
    MainWidget window(studio);
    QVERIFY(activate(&window));

    auto *settings = window.findChild<QPushButton *>(QStringLiteral("settingsButton"));
    QVERIFY(tabTo(settings));
    FocusRing *ring = KeyboardFocus::visibleRing();
    QVERIFY(ring);
    QVERIFY(ring->round());
    const QRect around(settings->mapTo(&window, QPoint(0, 0)), settings->size());
    QCOMPARE(ring->geometry(), around.adjusted(-FocusRing::kMargin, -FocusRing::kMargin,
                                               FocusRing::kMargin, FocusRing::kMargin));
    // The ring's left edge at mid-height is the accent colour; a square box would also colour
    // the corner, a round ring leaves it.
    const QImage shot = window.grab().toImage();
    const QPoint edge = ring->geometry().topLeft() + QPoint(1, ring->height() / 2);
    const QColor seen = shot.pixelColor(edge * shot.devicePixelRatio());
    const QColor accent = FocusRing::colour();
    QVERIFY2(qAbs(seen.red() - accent.red()) < 60 && qAbs(seen.blue() - accent.blue()) < 60,
             qPrintable(seen.name()));
    const QColor corner =
        shot.pixelColor((ring->geometry().topLeft() + QPoint(1, 1)) * shot.devicePixelRatio());
    QVERIFY2(corner != seen, qPrintable(corner.name()));
    save(&window, QStringLiteral("focus-round-button.png"));

    auto *tile = window.findChild<ItemWidget *>(QStringLiteral("filterTile0"));
    QVERIFY(tabTo(tile));
    QVERIFY(KeyboardFocus::visibleRing());
    QVERIFY(!KeyboardFocus::visibleRing()->round());
    QVERIFY(KeyboardFocus::visibleRing()->geometry().contains(
        QRect(tile->mapTo(&window, QPoint(0, 0)), tile->size())));
    save(&window, QStringLiteral("focus-tile.png"));

    // A mouse press puts the ring away until the next key.
    QTest::mousePress(tile, Qt::LeftButton);
    QTest::mouseRelease(tile, Qt::LeftButton);
    QVERIFY(!KeyboardFocus::visibleRing());
    press(Qt::Key_Right);
    QVERIFY(KeyboardFocus::visibleRing());
}

// The board's number keys play an effect whichever of its controls has the focus.
void KeyboardAccessTest::soundBoardNumberKeysStillPlayWithFocusOnAControl() {
    yinxiao_widget board;
    QStringList commands;
    board.setCommandSender([&commands](const QString &command) { commands << command; });
    QVERIFY(activate(&board));
    auto *slider = board.findChild<QAbstractSlider *>(QStringLiteral("yinliang_slider"));
    QVERIFY(tabTo(slider));
    const int volume = slider->value();
    press(Qt::Key_3);
    QCOMPARE(board.lastStartedEffect(), 3);
    QVERIFY(!commands.isEmpty());
    QCOMPARE(slider->value(), volume);
    press(Qt::Key_Escape);
    QTRY_VERIFY(!board.isVisible());
}

QTEST_MAIN(KeyboardAccessTest)
#include "KeyboardAccessTest.moc"
