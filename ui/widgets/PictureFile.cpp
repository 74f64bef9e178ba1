/*
 * Turns a picture file into a QImage of bounded size. The box and the picture's header first give
 * a pixel limit, the same limit then goes to the check and to the decoder, and the result has its
 * red and blue bytes exchanged.
 */
#include "ui/widgets/PictureFile.h"

#include <EffectManager.h>
#include <PictureReader.h>

#include <QFile>

#include <algorithm>

namespace {

// The most pixels worth decoding for `box`: the largest reduction that still covers the box on
// the picture's shorter side, so a turned photo still covers it too.
qint64 neededPixels(const std::string &path, const QSize &box, qint64 maxPixels) {
    EM::PictureFileInfo info;
    if (box.isEmpty() || !EM::ReadPictureInfo(path, info) || !info.jpeg)
        return maxPixels;
    const qint64 side = std::max(box.width(), box.height());
    // Tries 1/8, 1/4, then 1/2, rounding sides up. A 4000 x 3000 JPEG for a 500 x 400 box gives
    // 500 x 375, too small for 500, then 1000 x 750, so the limit is 750000 unless maxPixels is
    // lower.
    for (qint64 divisor = 8; divisor > 1; divisor /= 2) {
        const qint64 width = (info.width + divisor - 1) / divisor;
        const qint64 height = (info.height + divisor - 1) / divisor;
        if (std::min(width, height) >= side)
            return std::min(maxPixels, width * height);
    }
    return maxPixels;
}

} // namespace

constexpr qint64 PictureFile::kMaxPixels;

QImage PictureFile::read(const QString &path, const QSize &box, qint64 maxPixels, QString *reason) {
    if (path.isEmpty())
        return QImage();
    const std::string local = QFile::encodeName(path).toStdString();
    const qint64 limit = neededPixels(local, box, maxPixels);
    int divisor = 1;
    std::string why;
    if (!EM::CheckPicture(local, divisor, why, limit)) {
        if (reason != nullptr)
            *reason = QString::fromStdString(why);
        return QImage();
    }
    EM::EffectImage *picture = EM::Helper::ReadImage(local, limit);
    if (picture == nullptr) {
        if (reason != nullptr)
            *reason = QStringLiteral("the picture could not be decoded");
        return QImage();
    }
    // The stride is passed because QImage would otherwise assume rows padded to four bytes.
    const QImage upright = QImage(picture->pixels, picture->width, picture->height, picture->stride,
                                  QImage::Format_RGB888)
                               .rgbSwapped();
    EM::Helper::FreeImage(picture);
    return upright;
}
