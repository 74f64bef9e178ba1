#pragma once
// The invisible 100 x 100 handle over the preview by which an active pendant is dragged. It
// shows faintly under the mouse. On release it stores the new pendant position, in thousandths
// of the frame, in the pendant's definition and replaces the live overlay.
#include <QImage>
#include <QLabel>
#include <QPoint>

class StudioControl;

class GuajianLayerWidget : public QLabel {
    Q_OBJECT
public:
    static constexpr int kSide = 100;
    static constexpr int kPreviewWidth = 640;
    static constexpr int kPreviewHeight = 480;

    GuajianLayerWidget(StudioControl &session, int kind, QWidget *preview);

    int kind() const { return m_kind; }
    QPoint dropPoint() const { return m_dropPoint; }
    int paintAlpha() const { return m_alpha; }
    // Where a handle of this kind sits for a stored position (preview pixels, top-left).
    static QPoint placeFor(int kind, bool high, int posX, int posY);

signals:
    void signalChangePos(QPoint guajian_layer_pos);

public slots:
    void getTransmittedPos(QPoint lefttop_pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    StudioControl &m_session;
    int m_kind = 0;
    bool m_dragging = false;
    QPoint m_pressOffset;
    QPoint m_dropPoint;
    int m_alpha = 1;
    QImage m_look; // the disc as painted at m_lookAlpha, at the screen's pixel ratio
    int m_lookAlpha = -1;
};
