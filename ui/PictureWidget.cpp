/*
 * Keeps one picture that worker threads replace and the GUI thread paints, with m_lock guarding it
 * on both sides. The size is mirrored in atomics so that producers can ask for it without touching
 * the widget's geometry.
 */
#include "ui/PictureWidget.h"

#include <QPainter>
#include <QResizeEvent>

#include <mutex>

PictureWidget::PictureWidget(const QSize &fixedSize, QWidget *parent)
    : QWidget(parent), m_width(fixedSize.width()), m_height(fixedSize.height()) {
    setFixedSize(fixedSize);
    // Qt no longer clears the background, so paintEvent must cover every pixel, even without a
    // picture.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setContentsMargins(0, 0, 0, 0);
    // A signal emitted on a loop thread reaches update() through the GUI thread's queue.
    connect(this, &PictureWidget::updateImg, this, QOverload<>::of(&QWidget::update),
            Qt::QueuedConnection);
}

void PictureWidget::requestRepaint() {
    emit updateImg();
}

QSize PictureWidget::pictureSize() const {
    return QSize(m_width, m_height);
}

QImage PictureWidget::currentPicture() {
    std::lock_guard<CCodecMutex> guard(m_lock);
    // A deep copy, so the caller can use it after the lock is released.
    return m_picture.copy();
}

void PictureWidget::resizeEvent(QResizeEvent *event) {
    m_width = event->size().width();
    m_height = event->size().height();
    QWidget::resizeEvent(event);
}

void PictureWidget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    std::lock_guard<CCodecMutex> guard(m_lock);
    if (m_picture.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(QRect(0, 0, width(), height()), m_picture);
}
