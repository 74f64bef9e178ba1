#include "ui/widgets/ArtDialog.h"

#include "resources/ArtPixmap.h"

#include <QMouseEvent>
#include <QPainter>

ArtDialog::ArtDialog(const QString &backgroundPath, QWidget *parent)
    : QDialog(parent), m_backgroundPath(backgroundPath) {}

void ArtDialog::setBackgroundPath(const QString &path) {
    m_backgroundPath = path;
    m_background = QPixmap();
    update();
}

void ArtDialog::paintEvent(QPaintEvent *) {
    if (m_background.isNull())
        m_background = ArtPixmap::load(m_backgroundPath, devicePixelRatioF());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_background);
}

void ArtDialog::mousePressEvent(QMouseEvent *event) {
    m_pressed = true;
    m_offset = event->globalPos() - pos();
    QDialog::mousePressEvent(event);
}

void ArtDialog::mouseMoveEvent(QMouseEvent *event) {
    if (m_pressed)
        move(event->globalPos() - m_offset);
    QDialog::mouseMoveEvent(event);
}

void ArtDialog::mouseReleaseEvent(QMouseEvent *event) {
    m_pressed = false;
    QDialog::mouseReleaseEvent(event);
}
