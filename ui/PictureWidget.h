#pragma once
// Shows the last picture a producer handed over, stretched over the whole widget. Producers on
// worker threads hand pictures over under pictureLock() and ask for a repaint, which is queued
// to the GUI thread.
#include "capture/CCodecMutex.h"
#include "engine/StudioWindowInterface.h"

#include <QImage>
#include <QWidget>

#include <atomic>

class PictureWidget : public QWidget, public PictureSink {
    Q_OBJECT
public:
    PictureWidget(const QSize &fixedSize, QWidget *parent = nullptr);

    CCodecMutex &pictureLock() override { return m_lock; }
    void setPicture(const QImage &picture) override { m_picture = picture; }
    void requestRepaint() override;
    QSize pictureSize() const override;

    // A copy of the picture shown now (taken under the lock).
    QImage currentPicture();

signals:
    void updateImg();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    CCodecMutex m_lock;
    QImage m_picture;
    std::atomic<int> m_width{0};
    std::atomic<int> m_height{0};
};
