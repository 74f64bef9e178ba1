#include "engine/PreviewPicture.h"

#include "engine/PreviewLetterbox.h"

#include <QFont>
#include <QPainter>

QImage uprightPicture(const unsigned char *frame, int width, int height) {
    const QImage wrapped(frame, width, height, width * 4, QImage::Format_RGB32);
    return wrapped.mirrored(false, true);
}

void drawRecordingOverlay(QImage &picture, qint64 seconds) {
    const QString text = QStringLiteral("录制时间： %1 : %2 : %3")
                             .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                             .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'))
                             .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    QPainter painter(&picture);
    painter.setFont(QFont(QStringLiteral("Microsoft YaHei"), 12, QFont::Normal, false));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QColor(255, 0, 0, 255));
    painter.setBrush(QBrush(QColor(255, 0, 0, 255), Qt::SolidPattern));
    painter.drawEllipse(QRect(20, 450, 10, 10));
    painter.setPen(QColor(142, 142, 142, 255));
    painter.drawText(QPointF(40.0, 460.0), text);
    painter.end();
}

QImage mainPreviewPicture(const unsigned char *frame, int width, int height, bool recording,
                          const QDateTime &recordStart) {
    QImage picture = uprightPicture(frame, width, height);
    if (recording)
        drawRecordingOverlay(picture, recordStart.secsTo(QDateTime::currentDateTime()));
    if (width == 1280 && height == 720)
        return PreviewLetterbox(picture).fitImage();
    return picture;
}
