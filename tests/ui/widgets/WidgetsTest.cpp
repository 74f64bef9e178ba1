/*
 * Drives the studio's own buttons, colour swatch, list delegate and message box with synthetic
 * events and checks their state, signals and drawn pixels. The small helpers send hover events,
 * grab widgets and save pictures; the slots build their widgets afresh and compare values or
 * grabbed images. The art collection is registered once before the other slots, since the button
 * pictures come from it. One slot changes the whole application's look and clears its style sheet
 * before the last slot, which writes screenshots to look at.
 */
#include "effects/SubtitleSettings.h"
#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"
#include "ui/style/QtLanguage.h"
#include "ui/style/StudioStyle.h"
#include "ui/widgets/ClickButton.h"
#include "ui/widgets/ColorFrame.h"
#include "ui/widgets/ListWidget.h"
#include "ui/widgets/NoFocusFrameDelegate.h"
#include "ui/widgets/PushButton.h"
#include "ui/widgets/message_widget.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {

// Sent straight to the widget, so hover does not depend on where the real pointer is. sendEvent()
// returns once the event is handled, which lets it live on the stack.
void enter(QWidget *widget) {
    QEvent event(QEvent::Enter);
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget *widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

QImage shot(QWidget *widget) {
    // One pixel format for all grabs, so that comparing two images compares what was drawn.
    return widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// "name.png", or "name@1.5x.png" on a scaled screen.
QString scaled(const QString &name, const QWidget &widget) {
    const qreal ratio = widget.devicePixelRatioF();
    return ratio > 1.0 ? QStringLiteral("%1@%2x.png").arg(name).arg(ratio) : name + ".png";
}

// A failed QVERIFY here records the failure but returns from this helper only; the calling slot
// goes on.
void save(const QPixmap &pixmap, const QString &name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QVERIFY(pixmap.save(QStringLiteral(SCREENSHOT_DIR "/") + name));
}

// Steps of a user with the mouse, one letter each: e enter, p press, r release, l leave,
// n the owner's setNormal, s the owner's setPressed.
void play(PushButton &button, const QString &steps) {
    for (const QChar step : steps) {
        switch (step.toLatin1()) {
        case 'e':
            enter(&button);
            break;
        case 'p':
            QTest::mousePress(&button, Qt::LeftButton);
            break;
        case 'r':
            QTest::mouseRelease(&button, Qt::LeftButton);
            break;
        case 'l':
            leave(&button);
            break;
        case 'n':
            button.setNormal();
            break;
        case 's':
            button.setPressed();
            break;
        default:
            QFAIL("unknown step");
        }
    }
}

} // namespace

class WidgetsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ArtPixmap::registerCollection(); }

    // State 0 is normal, 1 hovered, 2 pressed. A click latches: after "epr" the button stays at 2
    // when the pointer leaves or returns, until the owner calls setNormal(), which gives 0 even
    // with the pointer still on it. setPressed() by the owner counts as no click.
    void pushButtonStates_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("clicks");
        QTest::newRow("hover") << "e" << 1 << 0;
        QTest::newRow("hover then leave") << "el" << 0 << 0;
        QTest::newRow("click sticks") << "epr" << 2 << 1;
        QTest::newRow("pressed survives leave") << "eprl" << 2 << 1;
        QTest::newRow("pressed survives new hover") << "eprle" << 2 << 1;
        QTest::newRow("owner releases") << "eprln" << 0 << 1;
        QTest::newRow("owner releases under cursor") << "eprn" << 0 << 1;
        QTest::newRow("owner presses") << "s" << 2 << 0;
        QTest::newRow("owner presses, leave keeps") << "sel" << 2 << 0;
    }
    void pushButtonStates() {
        QFETCH(QString, steps);
        QFETCH(int, state);
        QFETCH(int, clicks);
        PushButton button(QLatin1String(res::toolbar::kCamera));
        QSignalSpy clicked(&button, &QPushButton::clicked);
        play(button, steps);
        QCOMPARE(button.state(), state);
        QCOMPARE(clicked.count(), clicks);
    }

    // The button takes its base picture's size and keeps it in every state, and each state
    // shows its own picture.
    void pushButtonLooks() {
        PushButton button(QLatin1String(res::toolbar::kRecord));
        const QSize size = ArtPixmap::logicalSize(QLatin1String(res::toolbar::kRecord));
        // Without this a picture that failed to load could give two equal empty sizes.
        QVERIFY(!size.isEmpty());
        QCOMPARE(button.size(), size);
        const QImage normal = shot(&button);
        enter(&button);
        QCOMPARE(button.size(), size);
        const QImage hover = shot(&button);
        QTest::mousePress(&button, Qt::LeftButton);
        QCOMPARE(button.size(), size);
        const QImage pressed = shot(&button);
        QVERIFY(normal != hover);
        QVERIFY(hover != pressed);
        // Two unequal pairs do not rule out that the first and last are alike.
        QVERIFY(normal != pressed);
    }

    // A base without state pictures (or no picture at all) still gives a visible button.
    void missingPictures() {
        PushButton plain(QLatin1String(res::preview::kSideArrow));
        QCOMPARE(plain.size(), ArtPixmap::logicalSize(QLatin1String(res::preview::kSideArrow)));
        const QImage normal = shot(&plain);
        plain.setPressed();
        // Pressed falls back to the base picture, so the two grabs must match pixel for pixel.
        QCOMPARE(shot(&plain), normal);

        PushButton missing(QStringLiteral(":/no/such/picture"));
        QVERIFY(!missing.size().isEmpty());
        ClickButton missingClick(QStringLiteral(":/no/such/picture"));
        QVERIFY(!missingClick.size().isEmpty());
    }

    // Unlike PushButton this one does not latch: press and release bring it back to 1, the hover
    // state, with the hover picture, and leaving gives 0.
    void clickButton() {
        ClickButton button(QLatin1String(res::titlebar::kFeedback));
        QSignalSpy clicked(&button, &QPushButton::clicked);
        const QImage normal = shot(&button);
        enter(&button);
        QCOMPARE(button.state(), 1);
        const QImage hover = shot(&button);
        QVERIFY(hover != normal);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(button.state(), 1);
        QCOMPARE(shot(&button), hover);
        QCOMPARE(clicked.count(), 1);
        leave(&button);
        QCOMPARE(button.state(), 0);
    }

    // An invalid QColor() stands for a cancelled chooser; such a row expects no signal and no
    // change of colour.
    void colorFrame_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QColor>("picked");
        QTest::addColumn<bool>("emitted");
        QTest::newRow("cancelled text colour") << 1 << QColor() << false;
        QTest::newRow("cancelled band colour") << 2 << QColor() << false;
        QTest::newRow("text colour") << 1 << QColor(10, 20, 30) << true;
        QTest::newRow("band colour") << 2 << QColor(200, 100, 50) << true;
    }
    void colorFrame() {
        QFETCH(int, kind);
        QFETCH(QColor, picked);
        QFETCH(bool, emitted);
        ColorFrame frame;
        frame.setKind(kind);
        QColor offered;
        // Answers in place of a chooser, so the test needs no user; it notes the colour offered
        // and returns the row's.
        frame.setPicker([&](const QColor &initial) {
            offered = initial;
            return picked;
        });
        QSignalSpy clicks(&frame, &ColorFrame::clickSignal);
        const QColor before = frame.palette().color(QPalette::Window);
        QTest::mouseClick(&frame, Qt::LeftButton);

        QCOMPARE(offered, QColor(Qt::blue));
        // A click on the frame alone is not announced; it takes a valid choice to emit
        // clickSignal.
        QCOMPARE(clicks.count(), emitted ? 1 : 0);
        QCOMPARE(frame.width(), 100);
        if (!emitted) {
            QCOMPARE(frame.palette().color(QPalette::Window), before);
            return;
        }
        // The swatch shows and announces the colour; its owner applies it.
        QCOMPARE(frame.color(), picked);
        QCOMPARE(frame.palette().color(QPalette::Window), picked);
    }

    // A focused item loses only its focus mark: focused and selected looks like selected.
    void delegateDropsOnlyFocus() {
        ListWidget list;
        // setItemDelegate() does not take ownership; the list deletes the delegate as its parent.
        list.setItemDelegate(new NoFocusFrameDelegate(&list));
        list.addItem(QStringLiteral("微软雅黑"));
        list.resize(200, 40);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QStyleOptionViewItem option;
        option.initFrom(&list);
        option.rect = QRect(0, 0, 180, 24);
        option.features |= QStyleOptionViewItem::HasDisplay;
        const QModelIndex index = list.model()->index(0, 0);
        // Paints the same item with nothing but the state changed. The state is replaced whole, so
        // flags that initFrom() took from the live list cannot slip into the comparison.
        auto render = [&](QStyle::State state) {
            QImage image(option.rect.size(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            QStyleOptionViewItem copy(option);
            copy.state = state;
            list.itemDelegate()->paint(&painter, copy, index);
            return image;
        };
        const QStyle::State enabled = QStyle::State_Enabled | QStyle::State_Active;
        const QImage selected = render(enabled | QStyle::State_Selected);
        QCOMPARE(render(enabled | QStyle::State_Selected | QStyle::State_HasFocus), selected);
        // Guards the comparison above: a delegate that dropped the selection too would also make
        // the first two alike.
        QVERIFY(render(enabled) != selected);
    }

    void messageWidget() {
        const QString longText =
            QString(QStringLiteral("挂件文件不存在，请重新选择。")).repeated(12);
        message_widget box(longText);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.size(), QSize(337, 154));
        // Otherwise closing the box while it is the last visible window could end the program.
        QVERIFY(!box.testAttribute(Qt::WA_QuitOnClose));
        auto *text = box.findChild<QLabel *>(QStringLiteral("messageText"));
        QVERIFY(text);
        QCOMPARE(text->text(), longText);

        // The body drags the box.
        const QPoint start = box.pos();
        QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(20, 20));
        // A move changes no button, hence NoButton, but the left one must be listed as held. Both
        // positions are taken before the box moves: from (20, 20) to (50, 35) is the shift of (30,
        // 15) checked below.
        QMouseEvent move(QEvent::MouseMove, QPoint(50, 35), box.mapToGlobal(QPoint(50, 35)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&box, &move);
        QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(50, 35));
        QCOMPARE(box.pos(), start + QPoint(30, 15));

        auto *confirm = box.findChild<QPushButton *>(QStringLiteral("confirmButton"));
        QVERIFY(confirm);
        QCOMPARE(confirm->size(), QSize(80, 30));
        QTest::mouseClick(confirm, Qt::LeftButton);
        QVERIFY(!box.isVisible());

        // Return and Enter answer it as the confirm button does.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            // A new box each time, since an answer hides it. Key_Enter is the keypad's key and has
            // a code of its own.
            message_widget keyed(QStringLiteral("请输入您遇到的问题!"));
            keyed.show();
            QVERIFY(QTest::qWaitForWindowExposed(&keyed));
            QTest::keyClick(&keyed, key);
            QVERIFY(!keyed.isVisible());
        }
    }

    // Qt's own windows speak Chinese and wear the studio's colours: the buttons of a colour or
    // file chooser, and the row under the pointer in a drop-down list.
    void qtWindowsTakeTheStudioLanguageAndLook() {
        QApplication &app = *qApp;
        StudioStyle::apply(app);
        QVERIFY2(QtLanguage::install(app), "qtbase_zh_CN.qm is missing (qttranslations5-l10n)");
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));

        QComboBox combo;
        combo.addItems({QStringLiteral("640 x 480"), QStringLiteral("1280 x 720")});
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        combo.showPopup();
        // The popup may come up only after further events, so this polls while the event loop
        // runs.
        QTRY_VERIFY(combo.view()->isVisible());
        QCOMPARE(combo.view()->palette().color(QPalette::Highlight), QColor(0xef, 0xe7, 0xfd));
        QCOMPARE(combo.view()->palette().color(QPalette::HighlightedText),
                 QColor(0x8a, 0x5c, 0xf6));
        combo.hidePopup();

        QColorDialog colours(Qt::white);
        // A native chooser would be drawn by the platform, out of reach of Qt's palette and
        // grab().
        colours.setOption(QColorDialog::DontUseNativeDialog);
        colours.show();
        QVERIFY(QTest::qWaitForWindowExposed(&colours));
        QCOMPARE(colours.palette().color(QPalette::Window), QColor(Qt::white));
        save(colours.grab(), scaled(QStringLiteral("widgets-colour-chooser"), colours));
        colours.hide();

        QFileDialog files(nullptr, QStringLiteral("选择图片"), QDir::tempPath(),
                          QStringLiteral("图片文件(*.bmp *.jpg *.png)"));
        files.setOption(QFileDialog::DontUseNativeDialog);
        files.show();
        QVERIFY(QTest::qWaitForWindowExposed(&files));
        QCOMPARE(files.palette().color(QPalette::Window), QColor(Qt::white));
        // The file list is filled from a background thread; the wait gives it time to appear in
        // the picture.
        QTest::qWait(100);
        save(files.grab(), scaled(QStringLiteral("widgets-file-chooser"), files));
        files.hide();
        // The slots share one application and run in the order declared, so the style sheet must
        // not stay for screenshots().
        app.setStyleSheet(QString());
    }

    // For a person to look at: the tool bar's buttons in their three states, and a message.
    void screenshots() {
        // Nothing is compared here; the slot fails only if a window does not show or a picture
        // cannot be saved.
        QWidget sheet;
        sheet.setStyleSheet(QStringLiteral("background:white;"));
        auto *layout = new QHBoxLayout(&sheet);
        const char *bases[] = {
            res::toolbar::kScreen,           res::toolbar::kSound, res::toolbar::kCamera,
            res::toolbar::kRecord,           res::toolbar::kPhoto, res::rightcolumn::kBeautyTab,
            res::rightcolumn::kPictureSwitch};
        for (const char *base : bases) {
            auto *column = new QVBoxLayout;
            // One column per base, from top to bottom normal, hovered and pressed. The sheet owns
            // the buttons.
            for (int state = 0; state < 3; ++state) {
                auto *button = new PushButton(QLatin1String(base), &sheet);
                if (state == 1)
                    enter(button);
                if (state == 2)
                    button->setPressed();
                column->addWidget(button);
            }
            layout->addLayout(column);
        }
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        save(sheet.grab(), QStringLiteral("widgets-button-states.png"));

        QWidget backdrop;
        backdrop.setObjectName(QStringLiteral("backdrop"));
        // The name selector keeps the dark colour off the message box, which a bare rule would
        // pass on to it.
        backdrop.setStyleSheet(QStringLiteral("#backdrop{background:#3a3f4b;}"));
        // 337 + 2 x 20 by 154 + 2 x 20: the box with a margin of 20 pixels on each side.
        backdrop.resize(377, 194);
        message_widget box(QStringLiteral("最多只能添加5个挂件！"), &backdrop);
        // Turns the box from a window of its own into a plain child, so that it is placed within
        // the backdrop and appears in its grab.
        box.setWindowFlags(Qt::Widget);
        box.move(20, 20);
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
        save(backdrop.grab(), QStringLiteral("widgets-message.png"));
    }
};

QTEST_MAIN(WidgetsTest)
#include "WidgetsTest.moc"
