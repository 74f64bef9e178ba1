#pragma once
// The red frame that marks the desktop region being streamed. It is moved by its inside and
// resized by its edges and corners; the grab thread follows its geometry.
#include <QDialog>
#include <QImage>

#include "ui/capture/FrameZones.h"

class CaptureScreenThread;
class StudioControl;

class CaptureScreenDialog : public QDialog {
    Q_OBJECT
public:
    explicit CaptureScreenDialog(StudioControl &session);
    ~CaptureScreenDialog() override;

    CaptureScreenThread *grabThread() const { return m_thread; }
    QImage lastFrame() const { return m_lastFrame; }
    FrameZone zone() const { return m_zone; }
    // Leaves a screen area out of the frame's window, so that what lies there (the tool bar,
    // where a window manager put it over the frame) gets the clicks. An empty area keeps all.
    void keepClear(const QRect &screenArea);
    QRect keptClear() const { return m_keptClear; }
    // Where the frame really is, when a window manager left it elsewhere than Qt believes: the
    // grab then reads the screen under the frame the user sees.
    void followActualPlace(const QPoint &actual);
    QRect grabbedArea() const { return geometry().translated(m_placeCorrection); }

signals:
    void transferGeometryToThread(int x, int y, int width, int height);
    void transferNewGeometryToToolwidget(int x, int y, int width, int height);
    // The frame was moved or resized, by a drag, by us or by the window manager.
    void landed();

public slots:
    // The tool bar was dragged to (x, y): the frame sits right above it.
    void moveWithToolwidget(int x, int y);
    void captureScreenFromThread(const QImage &picture);
    // Stops the grab loop (waiting for it) and closes the frame.
    void destroyCapscreendialog();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Escape does not hide the frame while its grab runs (a dialog's Escape would): the tool
    // bar's quit button ends the desktop capture.
    void keyPressEvent(QKeyEvent *event) override;

private:
    void paintFrame(QPainter &painter) const;
    void updateMask();
    void reportGeometry();

    QImage m_lastFrame;
    FrameZone m_zone = FrameZone::Inside;
    int m_offsetX = 0;
    int m_offsetY = 0;
    bool m_pressed = false;
    int m_margin = FrameZones::kMargin;
    CaptureScreenThread *m_thread = nullptr;
    bool m_masked = false;
    QRect m_keptClear;
    QPoint m_placeCorrection;
};
