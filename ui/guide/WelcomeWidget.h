#pragma once
// The first-run guide: two full-size pages side by side on one strip, one visible at a time.
// "下一步" or a click shows the second page, "我知道了" or another click ends the guide; the
// strip follows a drag below the top band and the top band drags the window. From the keyboard,
// Space or Return presses the shown page's button.
//
// The guide does not know the studio window. When it ends it emits openStudio() exactly once,
// then closes (hides) itself. The owner shows the studio from that signal, in the slot itself
// (a direct connection): the guide's close must find the studio already on screen, or the
// application would take the guide for its last window and quit. The owner deletes the guide
// when it likes; from the slot with deleteLater():
//
//     auto *guide = new WelcomeWidget;
//     QObject::connect(guide, &WelcomeWidget::openStudio, [&session] {
//         (new MainWidget(session))->show();
//     });
//     guide->show();
#include <QPoint>
#include <QWidget>

class QLabel;
class QPropertyAnimation;
class QPushButton;

class WelcomeWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 620;
    // Presses at or above this y drag the window; below it they drag the strip.
    static constexpr int kDragBand = 30;
    // A strip drag this far (or farther) turns the page.
    static constexpr int kSwipeDistance = 170;

    explicit WelcomeWidget(QWidget *parent = nullptr);
    ~WelcomeWidget() override;

    int page() const { return m_page; }
    // False while the strip slides to its page.
    bool idle() const { return m_idle; }
    bool finished() const { return m_finished; }

signals:
    // The guide has ended: open the studio. Never emitted twice.
    void openStudio();

public slots:
    void next_step();
    void start_use();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Direction { Left, Right };

    void buildStrip();
    static int pageX(int page) { return kWidth - page * kWidth; }
    // Brings the strip to the current page's place. Moving in the given direction it slides
    // there; when the page lies the other way it is placed at once.
    void slide(Direction direction);
    void slideFinished();
    // Keyboard focus goes with the page: only the shown page's button takes it.
    void followPage();
    // Every release moves the guide on by one step; steps wait for a running slide.
    void runPendingSteps();
    void finish();

    bool m_stripDrag = false;
    bool m_windowDrag = false;
    bool m_idle = true;
    int m_page = 1;
    QLabel *m_strip = nullptr;
    QPoint m_press;
    QPoint m_release;
    QPoint m_windowOffset;
    int m_stripXAtPress = 0;

    QPushButton *m_next = nullptr;
    QPushButton *m_iKnow = nullptr;
    QPropertyAnimation *m_slide = nullptr;
    int m_pendingSteps = 0;
    bool m_finished = false;
};
