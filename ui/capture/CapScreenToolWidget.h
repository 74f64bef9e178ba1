#pragma once
// The small white bar under the region frame: desktop as small picture, desktop as main
// picture, and end the capture. It follows the frame, and dragging it drags the frame along.
#include <QWidget>

class PushButton;
class StudioControl;

class CapScreenToolWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 32;
    static constexpr int kGap = 2;
    static constexpr int kMinimumWidth = 400;
    static constexpr int kMaximumWidth = 1000;

    CapScreenToolWidget(StudioControl &session, int x, int y, int width);

    // Where the bar belongs for a frame: right below it, or right above it where the screen
    // ends below, and always inside the screen's free area, so that its buttons stay in reach.
    // The bar takes the frame's width within its limits, else keeps `currentWidth`.
    static QRect placeFor(const QRect &frame, int currentWidth, const QRect &available);

    PushButton *subButton() const { return m_subButton; }
    PushButton *mainButton() const { return m_mainButton; }
    PushButton *quitButton() const { return m_quitButton; }

signals:
    void transferCoordinate(int x, int y);
    // The desktop became the small picture: the sub-picture window follows the frame's size.
    void signalCapscreendialogTransGeometryToLeftbottom();
    // The desktop became the main picture: the sub-picture window returns to its start place.
    void signalRestoreSubscreen();
    void signalDestroyCapscreendialog();
    // The bar was moved or resized, by us or by the window manager.
    void landed();

public slots:
    void moveWithCapscreenwidget(int x, int y, int width, int height);
    // Ends the region capture (once; later calls do nothing).
    void destroyToolwidget();
    void switchMainmode();
    void switchSubmode();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    StudioControl &m_session;
    int m_offsetX = 0;
    int m_offsetY = 0;
    PushButton *m_subButton;
    PushButton *m_mainButton;
    PushButton *m_quitButton;
    int m_pressed = 0;
    bool m_ended = false;
};
