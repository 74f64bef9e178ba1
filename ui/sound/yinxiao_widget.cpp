/*
 * Builds a small frameless board that turns clicks and number keys into media-control commands and
 * shows a timed indicator over the button of the effect that was started. Button clicks pass
 * through a signal mapper and digit keys through keyPressEvent; both end in ClickMap, which stops
 * the current effect before it starts another or flips the number-key switch. m_playingId carries
 * the effect to stop from one call to the next. The indicator runs on m_timer and the tick
 * counters for a length fixed in the effect table, without feedback from the sound. Commands leave
 * through send, to a host's sender or to the sound layer.
 */
#include "ui/sound/yinxiao_widget.h"

#include "platform/Log.h"
#include "platform/SoundCommands.h"
#include "ui/sound/SoundEffectTable.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalMapper>
#include <QSlider>
#include <QStyleOption>
#include <QTimer>

namespace {
constexpr QSize kPanelSize(348, 252);
constexpr QRect kCloseRect(320, 20, 11, 11);
constexpr QRect kTitleRect(20, 20, 81, 21);
// The effects form a grid of three by three: this is the top left corner of the first button, and
// the two steps below lead to the next column and row.
constexpr QPoint kFirstEffect(20, 73);
constexpr QSize kEffectSize(88, 24);
constexpr int kColumnStep = 108;
constexpr int kRowStep = 44;
constexpr QRect kVolumeLabelRect(20, 210, 31, 16);
constexpr QRect kSliderRect(55, 209, 151, 19);
constexpr QRect kKeysLabelRect(224, 210, 41, 16);
constexpr QRect kFastKeyRect(278, 210, 46, 16);
// The slider's value goes unscaled into the volume command, so this range is also the range of the
// command.
constexpr int kVolumeMax = 1000;
// Must equal the initial m_volume in the header: the slider gets this value before its signal is
// connected, so nothing copies it over.
constexpr int kStartVolume = 500;
constexpr int kFontPoints = 10;
const QColor kTextColour(142, 142, 142);
const QColor kPlayingColour(255, 0, 0);
// The studio's hairline: the white board keeps its edge over white windows and pages.
const QColor kEdgeColour(0xe7, 0xdf, 0xf2);

// Has no selector, so the child widgets take the white background too unless their own style sets
// another.
const char kPanelStyle[] = "background-color: rgb(255, 255, 255);";
const char kCloseStyle[] =
    "QPushButton{border-image: url(:/titlewidget/close_normal);}"
    "QPushButton:hover{border-image: url(:/titlewidget/close_normal_hover);}"
    "QPushButton:pressed{border-image: url(:/titlewidget/close_normal_hover);}";
const char kTitleStyle[] = "font: 75 11pt \"微软雅黑\";\n\ncolor: rgb(142, 142, 142);";
const char kSmallLabelStyle[] = "font: 10pt \"微软雅黑\";\ncolor: rgb(142, 142, 142);";
const char kEffectStyle[] =
    "QPushButton{border-image: url(:/yinxiao/Resources/yinixao/box-normal.png);}"
    "QPushButton:hover{border-image: url(:/yinxiao/Resources/yinixao/box-hover.png);}"
    "QPushButton:pressed{border-image: url(:/yinxiao/Resources/yinixao/box-hover.png);}";
// The 12 px handle sits on a 4 px groove; the margins of -4 px let it stand out above and below (4
// + 4 + 4 = 12).
const char kSliderStyle[] =
    "QSlider::add-page:Horizontal{background:url(:/huamianwidget/slider_1); height: 4px; }"
    "QSlider::sub-page:Horizontal{background:url(:/huamianwidget/slider_2); height: 4px; }"
    "QSlider::groove:Horizontal{background:transparent; height: 4px; }"
    "QSlider::handle:Horizontal{border-image:url(:/huamianwidget/slider_3); height: 12px; "
    "width: 12px; margin-top: -4px;  margin-bottom: -4px; }";
// While pressed, the switch already shows the picture of the state it is about to enter;
// kKeysOffStyle mirrors this.
const char kKeysOnStyle[] =
    "QPushButton{border-image: url(:/yinxiao/Resources/yinixao/quick-blue.png);}"
    "QPushButton:hover{border-image: url(:/yinxiao/Resources/yinixao/quick-blue.png);}"
    "QPushButton:pressed{border-image: url(:/yinxiao/Resources/yinixao/quick-grey.png);}";
const char kKeysOffStyle[] =
    "QPushButton{border-image: url(:/yinxiao/Resources/yinixao/quick-grey.png);}"
    "QPushButton:hover{border-image: url(:/yinxiao/Resources/yinixao/quick-grey.png);}"
    "QPushButton:pressed{border-image: url(:/yinxiao/Resources/yinixao/quick-blue.png);}";
const char kProgressStyle[] = "QProgressBar{border: 1px solid  #E73C31;}"
                              "QProgressBar{background-color:#e8e8e8;}"
                              "QProgressBar::chunk{background: #FFFFFF;}";

QFont panelFont() {
    return QFont(QStringLiteral("Microsoft YaHei"), kFontPoints, QFont::Normal);
}

// Changes one role in a copy of the widget's palette, so its other colours stay. Buttons draw
// their text with ButtonText and labels with WindowText, so the caller has to pass the matching
// role.
void setTextColour(QWidget *widget, QPalette::ColorRole role, const QColor &colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

QLabel *label(const char *name, const QString &text, const QRect &rect, const char *style,
              QWidget *parent) {
    auto *result = new QLabel(text, parent);
    result->setObjectName(QLatin1String(name));
    result->setGeometry(rect);
    // Decoded as UTF-8 because the label styles hold a Chinese font name, which Latin-1 would
    // garble.
    result->setStyleSheet(QString::fromUtf8(style));
    return result;
}
} // namespace

yinxiao_widget::yinxiao_widget(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("yinxiao_widget"));
    setWindowTitle(tr("音效"));
    // An open board does not keep the program running once its other windows are closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Runs while m_timer and m_sound are still null, so nothing in it may start an effect or send
    // a command.
    buildLayout();

    m_timer = new QTimer(this);
    m_timer->setInterval(kSoundTickMs);
    connect(m_timer, &QTimer::timeout, this, &yinxiao_widget::changeValue);

    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(kPanelSize);
    // The number keys reach the board from wherever the focus is: buttons and the slider pass
    // digits on to the board.
    setFocusPolicy(Qt::StrongFocus);

    m_sound = std::make_unique<platform::SoundCommands>();
    m_sound->setLogHook([](const std::string &line) { writeLog(line); });
}

// Defined here, where SoundCommands is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
yinxiao_widget::~yinxiao_widget() = default;

void yinxiao_widget::buildLayout() {
    setStyleSheet(QLatin1String(kPanelStyle));

    m_closeBtn = new QPushButton(this);
    m_closeBtn->setObjectName(QStringLiteral("closeBtn"));
    m_closeBtn->setGeometry(kCloseRect);
    m_closeBtn->setStyleSheet(QLatin1String(kCloseStyle));
    m_closeBtn->setFocusPolicy(Qt::TabFocus);
    m_closeBtn->setCursor(Qt::PointingHandCursor);
    connect(m_closeBtn, &QPushButton::clicked, this, &QWidget::close);

    QLabel *title = label("label", tr("现场效果"), kTitleRect, kTitleStyle, this);
    QLabel *volume = label("label_2", tr("音量"), kVolumeLabelRect, kSmallLabelStyle, this);
    QLabel *keys = label("label_3", tr("快捷键"), kKeysLabelRect, kSmallLabelStyle, this);
    // Words longer than the places drawn for the Chinese ones widen their labels: the volume
    // label pushes the slider's start right, the keys label grows left towards it.
    auto widthOf = [](QLabel *text) {
        text->ensurePolished(); // the style sheet sets the font
        return text->fontMetrics().horizontalAdvance(text->text());
    };
    title->setFixedWidth(qMax(kTitleRect.width(), widthOf(title) + 2));
    volume->setFixedWidth(qMax(kVolumeLabelRect.width(), widthOf(volume) + 2));
    const int keysWidth = qMax(kKeysLabelRect.width(), widthOf(keys) + 2);
    // Keeps the right edge in place while the label grows left. QRect::right() is left + width -
    // 1, here 264, so a width of 60 gives x = 265 - 60 = 205.
    keys->setGeometry(kKeysLabelRect.right() + 1 - keysWidth, kKeysLabelRect.y(), keysWidth,
                      kKeysLabelRect.height());
    // With the labels at their drawn widths both limits give the drawn slider: 50 + 5 = 55 on the
    // left and 224 - 19 = 205 on the right, so the width is 205 - 55 + 1 = 151. Wider labels only
    // shorten it.
    const int sliderLeft = qMax(kSliderRect.left(), volume->geometry().right() + 5);
    const int sliderRight = qMin(kSliderRect.right(), keys->x() - 19);
    const QRect sliderRect(sliderLeft, kSliderRect.y(), sliderRight - sliderLeft + 1,
                           kSliderRect.height());

    m_mapper = new QSignalMapper(this);
    for (const SoundEffect &effect : kSoundEffects) {
        const int index = effect.id - 1;
        auto *button = new QPushButton(tr(effect.buttonText), this);
        button->setObjectName(QLatin1String(effect.buttonName));
        // The remainder picks the column and the quotient the row: id 5 has index 4, so column 1
        // and row 1, at (20 + 108, 73 + 44) = (128, 117).
        button->setGeometry(QRect(
            kFirstEffect + QPoint(index % 3 * kColumnStep, index / 3 * kRowStep), kEffectSize));
        button->setFont(panelFont());
        setTextColour(button, QPalette::ButtonText, kTextColour);
        button->setStyleSheet(QLatin1String(kEffectStyle));
        // Tab reaches the button but a mouse click does not move the keyboard focus to it.
        button->setFocusPolicy(Qt::TabFocus);
        button->setCursor(Qt::PointingHandCursor);
        // The parameterless map() finds the number by the object that sent the signal, so the
        // button must be the sender and needs the mapping set below.
        connect(button, &QPushButton::clicked, m_mapper, qOverload<>(&QSignalMapper::map));
        m_mapper->setMapping(button, effect.id);
        // Stored by id - 1, the index startEffect uses to find the button to cover.
        m_effectButtons[index] = button;
    }

    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("yinliang_slider"));
    m_slider->setGeometry(sliderRect);
    m_slider->setRange(0, kVolumeMax);
    // Set before valueChanged is connected, so building the board emits no volumeChanged.
    m_slider->setValue(kStartVolume);
    m_slider->setStyleSheet(QLatin1String(kSliderStyle));
    m_slider->setFocusPolicy(Qt::TabFocus);
    connect(m_slider, &QSlider::valueChanged, this, &yinxiao_widget::on_yinliang_changed);

    m_fastKeyBtn = new QPushButton(this);
    m_fastKeyBtn->setObjectName(QStringLiteral("fastKeyBtn"));
    m_fastKeyBtn->setGeometry(kFastKeyRect);
    m_fastKeyBtn->setStyleSheet(QLatin1String(kKeysOnStyle));
    m_fastKeyBtn->setFocusPolicy(Qt::TabFocus);
    m_fastKeyBtn->setCursor(Qt::PointingHandCursor);
    connect(m_fastKeyBtn, &QPushButton::clicked, m_mapper, qOverload<>(&QSignalMapper::map));
    // The switch shares the mapper with the effects; its id lies outside 1 to 9, so soundEffect()
    // returns null for it and ClickMap can tell it apart.
    m_mapper->setMapping(m_fastKeyBtn, kShortcutSwitchId);
    connect(m_mapper, &QSignalMapper::mappedInt, this, &yinxiao_widget::ClickMap);

    m_closeBtn->setAccessibleName(tr("关闭"));
    m_slider->setAccessibleName(tr("音量"));
    m_fastKeyBtn->setAccessibleName(tr("快捷键"));
    m_fastKeyBtn->setAccessibleDescription(tr("开启后按数字键 1 到 9 播放音效"));
    // Checked while the number keys play effects, so screen readers tell on from off.
    m_fastKeyBtn->setCheckable(true);
    m_fastKeyBtn->setChecked(m_fastKeysEnabled);
    // The effects row by row, the volume, the number-key switch, then close.
    setTabOrder(m_fastKeyBtn, m_closeBtn);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("playingBar"));
    m_progress->setFixedSize(kEffectSize);
    m_progress->setTextVisible(false);
    m_progress->setStyleSheet(QLatin1String(kProgressStyle));
    // Only a placeholder; startEffect sets the range for each effect.
    m_progress->setRange(0, 10);
    m_progress->setValue(0);
    m_progress->hide();

    m_playingLabel = new QLabel(this);
    m_playingLabel->setObjectName(QStringLiteral("playingLabel"));
    m_playingLabel->setAttribute(Qt::WA_TranslucentBackground);
    // The board's white background would otherwise cover the bar under the label.
    m_playingLabel->setStyleSheet(QStringLiteral("background: transparent;"));
    m_playingLabel->setAlignment(Qt::AlignCenter);
    m_playingLabel->setFixedSize(kEffectSize);
    m_playingLabel->setFont(panelFont());
    // Clicks on the indicator reach the button under it, so the effect can be restarted.
    m_playingLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_progress->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_playingLabel->hide();
}

// Closing only hides the board, as it is not set to delete itself on close. The same object
// therefore comes back with its volume, switch state and position, and near matters only on the
// call that creates it.
yinxiao_widget *yinxiao_widget::showOrRaise(QPointer<yinxiao_widget> &board, QWidget *near) {
    if (!board) {
        board = new yinxiao_widget;
        // The board has no parent; it goes when the program does, which also closes the mixer.
        yinxiao_widget *made = board;
        // Captures the plain pointer rather than the caller's reference, which may not last until
        // the program quits. Passing made as the context drops the connection if the board is
        // deleted earlier.
        connect(qApp, &QCoreApplication::aboutToQuit, made, [made] { delete made; });
        if (near != nullptr) {
            // near may be a child such as a button, so its top-level window is used. A frame
            // centred at (960, 540) puts the board at (960 - 174, 540 - 126) = (786, 414).
            const QRect frame = near->window()->frameGeometry();
            board->move(frame.center() - QPoint(kPanelSize.width() / 2, kPanelSize.height() / 2));
        }
    }
    board->show();
    board->raise();
    board->activateWindow();
    return board;
}

// An empty sender hands the commands back to the board's own sound layer, because send tests it on
// each call.
void yinxiao_widget::setCommandSender(CommandSender sender) {
    m_sender = std::move(sender);
}

void yinxiao_widget::send(const QString &command) {
    if (m_sender)
        m_sender(command);
    else
        m_sound->send(command.toStdString());
}

int yinxiao_widget::ClickMap(int number) {
    // Has to run before m_playingId changes, since it reads the old id to know which effect to
    // stop. Choosing the same effect again therefore stops it and starts it anew.
    stopPlaying();
    m_playingId = number;
    if (const SoundEffect *effect = soundEffect(number)) {
        startEffect(effect->id);
    } else if (number == kShortcutSwitchId) {
        // The switch stopped the effect above; its indicator goes with it rather than staying
        // over the button for good.
        hideIndicator();
        // The switch id was stored above but is no effect; 0 leaves the next call nothing to stop.
        m_playingId = 0;
        m_fastKeysEnabled = !m_fastKeysEnabled;
        // A mouse click has already toggled the checkable button, but a direct call with the
        // switch id has not; this brings both in line with m_fastKeysEnabled. It emits no clicked
        // signal, so ClickMap is not entered again.
        m_fastKeyBtn->setChecked(m_fastKeysEnabled);
        m_fastKeyBtn->setStyleSheet(
            QLatin1String(m_fastKeysEnabled ? kKeysOnStyle : kKeysOffStyle));
    } else {
        m_playingId = 0;
    }
    return 0;
}

// m_playingId stays set after the indicator has run out, so the stop command is also sent for an
// effect whose time is over. The indicator is not hidden here: startEffect moves it and the switch
// branch hides it.
void yinxiao_widget::stopPlaying() {
    if (m_playingId == 0)
        return;
    if (const SoundEffect *effect = soundEffect(m_playingId)) {
        send(stopCommand(*effect));
        if (effect->id == 1)
            writeLog("stop  !!!");
    }
    m_timer->stop();
}

// The id must be 1 to 9, as the table lookup is dereferenced unchecked; ClickMap calls this only
// after soundEffect() has found the id.
void yinxiao_widget::startEffect(int id) {
    const SoundEffect &effect = *soundEffect(id);
    send(playCommand(effect));
    // Sent with every start, so an effect begins with the volume last set on the slider.
    send(volumeCommand(effect, m_volume));

    m_playingLabel->setText(tr(effect.buttonText));
    m_playingLabel->setFont(panelFont());
    setTextColour(m_playingLabel, QPalette::WindowText, kPlayingColour);
    // The range is in milliseconds: effect 1 has 20 ticks of 200 ms, so its bar runs to 4000.
    m_progress->setRange(0, effect.ticks * kSoundTickMs);
    m_progress->setValue(0);
    m_durationTicks = effect.ticks;
    QPushButton *button = m_effectButtons[id - 1];
    // The bar, the label and the button are all children of the board, so the button's position
    // can be used as it is.
    m_progress->move(button->pos());
    m_playingLabel->move(button->pos());
    m_progress->show();
    m_playingLabel->show();
    // The order matters: the label is raised last so that its text lies over the bar.
    m_progress->raise();
    m_playingLabel->raise();
    m_elapsedTicks = 0;
    m_timer->start();
    m_lastId = id;
}

void yinxiao_widget::hideIndicator() {
    m_progress->hide();
    m_playingLabel->hide();
    m_timer->stop();
    m_elapsedTicks = 0;
}

// Runs once per timer tick. Effect 4 lasts 5 ticks: the bar shows 200, 400, 600 and 800, and the
// fifth tick, after one second, hides it. hideIndicator has then zeroed m_elapsedTicks, so the
// last line sets the hidden bar back to 0.
void yinxiao_widget::changeValue() {
    ++m_elapsedTicks;
    if (m_elapsedTicks >= m_durationTicks)
        hideIndicator();
    m_progress->setValue(m_elapsedTicks * kSoundTickMs);
}

// Only stores the value and reports it; the next startEffect puts it into a command.
void yinxiao_widget::on_yinliang_changed(int value) {
    m_volume = value;
    emit volumeChanged(value);
}

// Goes through the slider, which clamps to 0..1000 (1500 becomes 1000) and calls
// on_yinliang_changed only when its value really changes. Setting the current value again emits
// nothing.
void yinxiao_widget::setVolume(int volume) {
    m_slider->setValue(volume);
}

void yinxiao_widget::keyPressEvent(QKeyEvent *event) {
    const int key = event->key();
    // A held key would restart the effect many times a second; only the first press counts.
    if (m_fastKeysEnabled && key >= Qt::Key_1 && key <= Qt::Key_9 && !event->isAutoRepeat()) {
        // The codes of the digit keys are consecutive, so the difference is the digit itself:
        // Key_7 gives effect 7.
        ClickMap(key - Qt::Key_0);
        return;
    }
    // The board is a frameless window that acts as a dialog: Escape closes it.
    if (key == Qt::Key_Escape) {
        close();
        return;
    }
    // Digits arrive here while the switch is off or when a held key repeats; the base class
    // ignores them, so a parent may still handle them.
    QWidget::keyPressEvent(event);
}

void yinxiao_widget::mousePressEvent(QMouseEvent *event) {
    // The distance from the board's corner to the cursor, kept for the whole drag. With the board
    // at (400, 250) and a press at (500, 300) it is (100, 50); moving the cursor to (510, 320)
    // puts the board at (410, 270).
    m_dragOffset = event->globalPos() - pos();
    m_pressed = true;
}

void yinxiao_widget::mouseMoveEvent(QMouseEvent *event) {
    if (m_pressed)
        move(event->globalPos() - m_dragOffset);
}

void yinxiao_widget::mouseReleaseEvent(QMouseEvent *) {
    m_pressed = false;
}

void yinxiao_widget::paintEvent(QPaintEvent *) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // A QWidget subclass with its own paintEvent has to draw its style sheet background itself;
    // without this call the white would be missing.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.setPen(kEdgeColour);
    // A one-pixel pen draws the right and bottom lines just outside the rectangle's size, so it is
    // made one pixel smaller each way to keep them on the board.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
