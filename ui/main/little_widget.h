#pragma once
// The floating small picture over the preview's bottom-right corner. The user sizes it by its
// top edge, left edge and top-left corner; its bottom-right corner never moves, and the engine
// takes its size for the small picture of the output.
#include "capture/CCodecMutex.h"
#include "engine/StudioWindowInterface.h"

#include <QImage>
#include <QWidget>

#include <atomic>
#include <mutex>

class StudioControl;

class little_widget : public QWidget, public PictureSink {
    Q_OBJECT
public:
    enum Zone : int { None = 0, TopEdge = 1, TopLeft = 2, LeftEdge = 7 };
    static constexpr QRect kStartGeometry{475, 385, 200, 150};

    little_widget(StudioControl &session, QWidget *parent);

    // Any thread; the lock keeps it apart from painting.
    void setPicture(const QImage &picture) override {
        std::lock_guard<CCodecMutex> guard(m_lock);
        m_picture = picture;
    }
    void requestRepaint() override { emit updateImg(); }
    QSize pictureSize() const override;

    bool pressed() const { return m_pressed; }
    int zone() const { return m_zone; }
    QSize aspect() const { return QSize(m_aspectWidth, m_aspectHeight); }
    // The zone of a point in screen coordinates against a rectangle in screen coordinates.
    static int zoneAt(const QPoint &global, const QRect &frame, int margin);

signals:
    void updateImg();

public slots:
    void resetSize(int width, int height);
    void recoverGeometry();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void dragTo(const QPoint &global);

    StudioControl &m_session;
    QImage m_picture;
    int m_zone = None;
    bool m_pressed = false;
    int m_margin = 4;
    int m_aspectWidth = 4;
    int m_aspectHeight = 3;
    CCodecMutex m_lock;
    std::atomic<int> m_width{kStartGeometry.width()};
    std::atomic<int> m_height{kStartGeometry.height()};
};
