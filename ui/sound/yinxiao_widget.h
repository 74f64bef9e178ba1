#pragma once
// The live-show sound board: nine effect buttons (and the number keys 1 to 9), a volume slider
// and a switch for the number keys. While an effect sounds, a red-framed bar fills over its
// button for the effect's length. The sound goes to the speakers, never into the picture.
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QSignalMapper;
class QSlider;
class QTimer;

namespace platform {
class SoundCommands;
}

class yinxiao_widget : public QWidget {
    Q_OBJECT
public:
    // Carries one media-control command ("play .\yinxiao\1笑声.mp3"). The board ignores the
    // outcome: the sound layer writes failures to the log and the indicator runs regardless.
    using CommandSender = std::function<void(const QString &command)>;

    explicit yinxiao_widget(QWidget *parent = nullptr);
    ~yinxiao_widget() override;

    // The program's one sound board, for the tool bar's sound button: made on the first call
    // (centred over near's window when given), shown again and raised on every later call, so
    // a second click never leaves two boards playing over each other. The board lives until
    // the application quits.
    // Shows the board held in `board`, made first when there is none, near the given window.
    static yinxiao_widget *showOrRaise(QPointer<yinxiao_widget> &board, QWidget *near = nullptr);

    // Replaces the sound layer, for a host that routes the commands elsewhere.
    void setCommandSender(CommandSender sender);

    bool shortcutKeysEnabled() const { return m_fastKeysEnabled; }
    int volume() const { return m_volume; }
    // Moves the slider (and so the volume) to a kept value.
    void setVolume(int volume);
    // The effect a new start stops first (0 when none; the shortcut switch clears it), and
    // the effect started last.
    int currentEffect() const { return m_playingId; }
    int lastStartedEffect() const { return m_lastId; }

signals:
    void volumeChanged(int volume);

public slots:
    // 1..9 start that effect (stopping the one before); kShortcutSwitchId turns the number
    // keys off or on. Always 0.
    int ClickMap(int number);
    void on_yinliang_changed(int value);
    void changeValue();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildLayout();
    void send(const QString &command);
    void stopPlaying();
    void startEffect(int id);
    void hideIndicator();

    QPushButton *m_closeBtn = nullptr;
    QPushButton *m_effectButtons[9] = {};
    QSlider *m_slider = nullptr;
    QPushButton *m_fastKeyBtn = nullptr;
    QSignalMapper *m_mapper = nullptr;

    bool m_pressed = false;
    QPoint m_dragOffset;
    bool m_fastKeysEnabled = true;
    int m_lastId = 0;
    int m_volume = 500;
    QTimer *m_timer = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_playingLabel = nullptr;
    int m_durationTicks = 0;
    int m_elapsedTicks = 0;
    int m_playingId = 0;

    std::unique_ptr<platform::SoundCommands> m_sound;
    CommandSender m_sender;
};
