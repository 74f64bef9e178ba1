/*
 * Drives the sound board as a user would, by keys, clicks and slider, and checks the text commands
 * it sends, the indicator laid over the running effect's button, and how its window opens, closes
 * and moves. Where only the commands or the indicator matter, a lambda replaces the board's
 * command sender, so nothing has to sound. Time is mostly stepped by calling the tick handler
 * directly; one test waits for the real timer. Sound files are named relative to the current
 * folder, which initTestCase sets for the whole run, so a test that changes it has to put it back.
 */
#include "platform/SoundCommands.h"
#include "resources/ArtPixmap.h"
#include "ui/sound/SoundEffectTable.h"
#include "ui/sound/yinxiao_widget.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A failing QVERIFY returns from this helper only: the test is marked failed, but its caller
// carries on with the next line.
void save(QWidget *widget, const QString &name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QVERIFY(widget->grab().save(QStringLiteral(SCREENSHOT_DIR "/") + name));
}

// The id counts from 1 and must be in the effect table, since the looked-up entry is dereferenced
// at once. Both placeholders are filled in one pass, so a percent sign in a file name is not taken
// for a third one.
QString effectCommand(const char *verb, int id) {
    return QStringLiteral("%1 .\\yinxiao\\%2")
        .arg(QLatin1String(verb), QString::fromUtf8(soundEffect(id)->file));
}

// volumeTo(4, 500) gives the "setaudio" verb, the file of effect 4 and then " volume to 500"; the
// number is on the slider's scale of 0 to 1000.
QString volumeTo(int id, int volume) {
    return effectCommand("setaudio", id) + QStringLiteral(" volume to %1").arg(volume);
}

// One user step a word: "k4" presses the key 4, "c9" clicks the ninth button, "s" clicks the
// shortcut switch, "v0" sets the slider to 0, "t" lets one 200 ms tick pass.
void perform(yinxiao_widget &board, const QString &steps) {
    // Skipping empty parts means a doubled blank adds no step, so reading the first character of a
    // step below is valid.
    for (const QString &step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString arg = step.mid(1);
        switch (step.at(0).toLatin1()) {
        case 'k':
            // Only the first character after the k is pressed, so "k10" would press 1. The key
            // goes to the board itself, not to a child widget.
            QTest::keyClick(&board, arg.at(0).toLatin1());
            break;
        case 'c':
            QTest::mouseClick(board.findChild<QPushButton *>(QLatin1String("pushButton_") + arg),
                              Qt::LeftButton);
            break;
        case 's':
            QTest::mouseClick(board.findChild<QPushButton *>(QStringLiteral("fastKeyBtn")),
                              Qt::LeftButton);
            break;
        case 'v':
            // setValue emits valueChanged when the value differs, so code listening to the slider
            // hears this as it would a user's drag.
            board.findChild<QSlider *>(QStringLiteral("yinliang_slider"))->setValue(arg.toInt());
            break;
        case 't':
            board.changeValue();
            break;
        default:
            // Leaves perform with the remaining steps not run; the calling test still goes on to
            // its own comparisons.
            QFAIL("unknown step");
        }
    }
}

} // namespace

// Qt Test runs the private slots as tests in the order they are declared. A slot ending in _data
// is no test itself: it fills the rows for the slot of the same name, which then runs once per
// row.
class SoundBoardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        ArtPixmap::registerCollection();
        // The program runs in its data folder; the commands name "yinxiao" relative to it.
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("VH_DATA_DIR")));
        // Checked up front because a recorded command is only text and would not show that the
        // folder is absent.
        QVERIFY(QDir(QStringLiteral("yinxiao")).exists());
    }

    void layout() {
        yinxiao_widget board;
        QCOMPARE(board.size(), QSize(348, 252));
        QVERIFY(board.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(board.volume(), 500);
        QVERIFY(board.shortcutKeysEnabled());
        for (const SoundEffect &effect : kSoundEffects) {
            auto *button = board.findChild<QPushButton *>(QLatin1String(effect.buttonName));
            QVERIFY(button);
            QCOMPARE(button->text(), QString::fromUtf8(effect.buttonText));
            const int index = effect.id - 1;
            // The buttons form a grid of three columns, filled row by row. Effect 5 has index 4,
            // so column 1 and row 1: x = 20 + 108 = 128, y = 73 + 44 = 117.
            QCOMPARE(button->geometry(), QRect(20 + index % 3 * 108, 73 + index / 3 * 44, 88, 24));
        }
        auto *slider = board.findChild<QSlider *>(QStringLiteral("yinliang_slider"));
        QCOMPARE(slider->maximum(), 1000);
        QCOMPARE(slider->value(), 500);
        // The board is not shown yet, so isVisible would be false for any child. isVisibleTo asks
        // whether the bar would appear once the board does.
        QVERIFY(!board.findChild<QProgressBar *>()->isVisibleTo(&board));
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        save(&board, QStringLiteral("sound-board.png"));
    }

    // The commands a sequence of user steps sends, and what the indicator shows afterwards.
    void steps_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<int>("indicatorOver"); // 0: hidden
        QTest::addColumn<bool>("keysEnabled");

        // One start sends two commands, play first and then the volume for the same file.
        QTest::newRow("number key plays at the start volume")
            << "k4" << QStringList{effectCommand("play", 4), volumeTo(4, 500)} << 4 << true;
        QTest::newRow("a new effect stops the one before")
            << "c9 c2"
            << QStringList{effectCommand("play", 9), volumeTo(9, 500), effectCommand("stop", 9),
                           effectCommand("play", 2), volumeTo(2, 500)}
            << 2 << true;
        // Pressing the key of the running effect is neither ignored nor a plain stop: the file is
        // stopped and then started from new.
        QTest::newRow("the same effect again restarts it")
            << "k1 k1"
            << QStringList{effectCommand("play", 1), volumeTo(1, 500), effectCommand("stop", 1),
                           effectCommand("play", 1), volumeTo(1, 500)}
            << 1 << true;
        // Moving the slider sends nothing by itself. Effect 3 keeps its 500, effect 5 starts at 0
        // and effect 7 at 1000, which covers both ends of the range.
        QTest::newRow("volume takes effect at the next start")
            << "c3 v0 c5 v1000 k7"
            << QStringList{effectCommand("play", 3), volumeTo(3, 500), effectCommand("stop", 3),
                           effectCommand("play", 5), volumeTo(5, 0),   effectCommand("stop", 5),
                           effectCommand("play", 7), volumeTo(7, 1000)}
            << 7 << true;
        // The switch sends no stop here because no effect has been started yet.
        QTest::newRow("switch off: keys do nothing, buttons still play")
            << "s k3 k9 c6" << QStringList{effectCommand("play", 6), volumeTo(6, 500)} << 6
            << false;
        QTest::newRow("switch off stops the effect and hides its indicator")
            << "c8 s"
            << QStringList{effectCommand("play", 8), volumeTo(8, 500), effectCommand("stop", 8)}
            << 0 << false;
        QTest::newRow("switch back on: keys play again")
            << "s s k2" << QStringList{effectCommand("play", 2), volumeTo(2, 500)} << 2 << true;
        // Effect 4 lasts five ticks, so the five "t" steps use up its time exactly. No stop goes
        // out at that moment; it is sent when key 5 starts the next effect.
        QTest::newRow("after its time the indicator goes, the next start still stops it")
            << "k4 t t t t t k5"
            << QStringList{effectCommand("play", 4), volumeTo(4, 500), effectCommand("stop", 4),
                           effectCommand("play", 5), volumeTo(5, 500)}
            << 5 << true;
        // 0 is the digit just outside the range of 1 to 9, and "a" is no digit at all.
        QTest::newRow("other keys are ignored") << "k0 ka" << QStringList{} << 0 << true;
    }

    void steps() {
        QFETCH(QString, steps);
        QFETCH(QStringList, commands);
        QFETCH(int, indicatorOver);
        QFETCH(bool, keysEnabled);

        // A fresh board for each row, so volume, switch and last effect start from their defaults
        // whatever the row before did.
        yinxiao_widget board;
        QStringList sent;
        board.setCommandSender([&sent](const QString &command) { sent << command; });
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        perform(board, steps);

        // Comparing the whole list catches a surplus command or a wrong order as well as a lacking
        // one.
        QCOMPARE(sent, commands);
        QCOMPARE(board.shortcutKeysEnabled(), keysEnabled);
        auto *bar = board.findChild<QProgressBar *>(QStringLiteral("playingBar"));
        auto *label = board.findChild<QLabel *>(QStringLiteral("playingLabel"));
        QCOMPARE(bar->isVisible(), indicatorOver != 0);
        QCOMPARE(label->isVisible(), indicatorOver != 0);
        // 0 stands for no effect and has no table entry to look up.
        if (indicatorOver != 0) {
            const SoundEffect &effect = *soundEffect(indicatorOver);
            const QRect button =
                board.findChild<QPushButton *>(QLatin1String(effect.buttonName))->geometry();
            QCOMPARE(bar->geometry(), button);
            QCOMPARE(label->geometry(), button);
            QCOMPARE(label->text(), QString::fromUtf8(effect.buttonText));
            // The bar counts in milliseconds: effect 4 with its 5 ticks has a maximum of 1000.
            QCOMPARE(bar->maximum(), effect.ticks * 200);
        }
    }

    // Each effect's indicator stays for its own number of 200 ms ticks, filling as it goes.
    void indicatorLength_data() {
        QTest::addColumn<int>("effect");
        QTest::addColumn<int>("ticks");
        // Written out rather than read from the effect table, so that a changed length there fails
        // the test. The index is id - 1: effect 4 takes 5 ticks, effect 9 takes 30.
        const int expected[kSoundEffectCount] = {20, 15, 20, 5, 15, 10, 5, 15, 30};
        for (int id = 1; id <= kSoundEffectCount; ++id)
            QTest::addRow("effect %d", id) << id << expected[id - 1];
    }

    void indicatorLength() {
        QFETCH(int, effect);
        QFETCH(int, ticks);
        yinxiao_widget board;
        board.setCommandSender([](const QString &) {});
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        board.ClickMap(effect);
        auto *bar = board.findChild<QProgressBar *>(QStringLiteral("playingBar"));
        // Stops one tick short of the end. For effect 4 the bar reads 200, 400, 600 and 800, and
        // the fifth call below hides it. No event loop runs in between, so the board's own timer
        // cannot add a tick.
        for (int tick = 1; tick < ticks; ++tick) {
            board.changeValue();
            QCOMPARE(bar->value(), tick * 200);
        }
        QVERIFY(bar->isVisible());
        board.changeValue();
        QVERIFY(!bar->isVisible());
    }

    // The real timer hides the indicator of the slap after about a second, also while the
    // board is closed (closing only hides it).
    void timerHidesIndicatorOfClosedBoard() {
        yinxiao_widget board;
        board.setCommandSender([](const QString &) {});
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        QTest::keyClick(&board, '4');
        board.close();
        auto *bar = board.findChild<QProgressBar *>(QStringLiteral("playingBar"));
        // On a closed board isVisible is false for every child, so only isVisibleTo can tell
        // whether the indicator itself is still on.
        QVERIFY(bar->isVisibleTo(&board));
        // Runs the event loop while waiting, which lets the timer fire; five seconds is only the
        // upper limit for about one second of ticks.
        QTRY_VERIFY_WITH_TIMEOUT(!bar->isVisibleTo(&board), 5000);
    }

    // Through the real sound layer (SDL's dummy output): the file sounds at the board's volume.
    void playsThroughSoundLayer() {
        yinxiao_widget board;
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        // A second object, apart from the board's own sender. The test relies on it being able to
        // ask about a file the board started.
        platform::SoundCommands probe;
        if (!probe.audioAvailable())
            QSKIP("no audio output, not even the dummy driver");
        // Set before the key press, because a volume applies from the next start on.
        board.findChild<QSlider *>(QStringLiteral("yinliang_slider"))->setValue(250);
        QTest::keyClick(&board, '9');
        // An empty verb leaves a leading blank before the path, which trimmed removes.
        const std::string file = effectCommand("", 9).trimmed().toStdString();
        std::string reply;
        QCOMPARE(probe.send("status " + file + " mode", &reply), 0);
        QCOMPARE(reply, std::string("playing"));
        QCOMPARE(probe.send("status " + file + " volume", &reply), 0);
        QCOMPARE(reply, std::string("250"));
        QCOMPARE(probe.send("status " + file + " length", &reply), 0);
        // Effect 9 has 30 ticks of 200 ms, so its file should last about 6000 ms; the tolerance is
        // one tick.
        QVERIFY(std::abs(std::stoi(reply) - 6000) < 200);
        QTest::keyClick(&board, '2');
        QCOMPARE(probe.send("status " + file + " mode", &reply), 0);
        QCOMPARE(reply, std::string("stopped"));
    }

    // Without the sound folder nothing sounds, and the board still shows the effect running.
    void missingFilesStillRunIndicator() {
        QTemporaryDir empty;
        const QString dataFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(empty.path()));
        yinxiao_widget board;
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        QTest::keyClick(&board, '1');
        // Done before the two checks below, since a failing QVERIFY returns at once and would
        // leave later tests in the empty folder.
        QDir::setCurrent(dataFolder);
        QVERIFY(board.findChild<QProgressBar *>(QStringLiteral("playingBar"))->isVisible());
        QCOMPARE(board.lastStartedEffect(), 1);
    }

    // The tool bar's button: one board, shown again and raised, never a second one.
    void showOrRaiseKeepsOneBoard() {
        QWidget studio;
        studio.setGeometry(100, 100, 1000, 600);
        studio.show();
        QVERIFY(QTest::qWaitForWindowExposed(&studio));
        QPointer<yinxiao_widget> board;
        yinxiao_widget *first = yinxiao_widget::showOrRaise(board, &studio);
        QVERIFY(QTest::qWaitForWindowExposed(first));
        QVERIFY(studio.frameGeometry().contains(first->geometry().center()));
        first->setCommandSender([](const QString &) {});
        // Leaves a mark on this board: finding 7 as the last effect after reopening shows that its
        // state survived the close.
        QTest::keyClick(first, '7');
        first->close();
        QVERIFY(!first->isVisible());
        yinxiao_widget *second = yinxiao_widget::showOrRaise(board, &studio);
        QCOMPARE(second, first);
        QVERIFY(second->isVisible());
        QCOMPARE(second->lastStartedEffect(), 7);
        QCOMPARE(yinxiao_widget::showOrRaise(board), first);
        int boards = 0;
        // The list also holds hidden windows, so a second board would be counted even if it were
        // not on screen.
        for (QWidget *window : QApplication::topLevelWidgets())
            boards += qobject_cast<yinxiao_widget *>(window) != nullptr;
        QCOMPARE(boards, 1);
        delete first;
    }

    void dragMovesBoard() {
        yinxiao_widget board;
        board.move(200, 200);
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        const QPoint start = board.pos();
        const QPoint grip(150, 45);
        QMouseEvent press(QEvent::MouseButtonPress, grip, board.mapToGlobal(grip), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&board, &press);
        // Taken before the board moves, because mapToGlobal would give a shifted point afterwards;
        // the release uses the same point.
        const QPoint to = board.mapToGlobal(grip) + QPoint(60, 35);
        QMouseEvent move(QEvent::MouseMove, grip + QPoint(60, 35), to, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&board, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, grip + QPoint(60, 35), to, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&board, &release);
        QCOMPARE(board.pos(), start + QPoint(60, 35));
    }

    void screenshots() {
        yinxiao_widget board;
        board.setCommandSender([](const QString &) {});
        board.show();
        QVERIFY(QTest::qWaitForWindowExposed(&board));
        // Effect 2 runs for 15 ticks, so after six the bar stands at 1200 of 3000 and is caught
        // partly filled.
        perform(board, QStringLiteral("c2 t t t t t t"));
        save(&board, QStringLiteral("sound-board-playing.png"));
        // Switching the keys off also ends the effect, so the second picture shows no indicator.
        perform(board, QStringLiteral("s"));
        save(&board, QStringLiteral("sound-board-keys-off.png"));
    }
};

// Supplies main with a QApplication. The .moc include after it is needed because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_MAIN(SoundBoardTest)
#include "SoundBoardTest.moc"
