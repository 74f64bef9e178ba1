/*
 * Shrinks a picture wider than 4:3 to 640 pixels across and centres it on a black canvas, while
 * other pictures pass through unchanged.
 */
#include "engine/PreviewLetterbox.h"

#include <QPainter>

PreviewLetterbox::PreviewLetterbox(const QImage &picture)
    : m_picture(picture), m_sourceWidth(picture.width()), m_sourceHeight(picture.height()),
      m_canvas(m_targetWidth, m_targetHeight, QImage::Format_RGB32) {
    // A height of zero gives aspect 0, which fitImage takes as not wide, so an empty picture comes
    // back as it is.
    m_sourceAspect = m_sourceHeight > 0 ? static_cast<float>(m_sourceWidth) / m_sourceHeight : 0.0f;
}

QImage PreviewLetterbox::fitImage() {
    if (!(m_sourceAspect > m_referenceAspect))
        return m_picture;
    // For 1280 x 720 this is 640.0 / 1280 * 720 = 360, which puts the picture at y = (480 - 360) /
    // 2 = 60.
    m_fittedHeight = static_cast<int>(640.0 / m_sourceWidth * m_sourceHeight);
    const QImage scaled = m_picture.scaled(m_targetWidth, m_fittedHeight, Qt::KeepAspectRatio,
                                           Qt::FastTransformation);
    QPainter painter(&m_canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(m_canvas.rect(), Qt::black);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QPoint(0, (m_targetHeight - m_fittedHeight) / 2), scaled);
    painter.end();
    return m_canvas;
}

QPixmap PreviewLetterbox::fit() {
    return QPixmap::fromImage(fitImage());
}
