/*
 * Scales pictures to a box in two stages. read shrinks a large picture smoothly and leaves a small
 * one alone; fit then centres the result on a white canvas, enlarging it when needed. Both take
 * their target from fittedSize, so a picture shrunk by read passes through fit without being
 * scaled again.
 */
#include "ui/sources/SlideFit.h"

#include "ui/widgets/PictureFile.h"

#include <QPainter>

constexpr QSize SlideFit::kSlide;
constexpr QSize SlideFit::kThumbnail;

QSize SlideFit::fittedSize(const QSize &size, const QSize &box) {
    if (size.width() <= 0 || size.height() <= 0)
        return QSize();
    const float aspect = static_cast<float>(size.width()) / static_cast<float>(size.height());
    const float boxAspect = static_cast<float>(box.width()) / static_cast<float>(box.height());
    if (aspect < boxAspect) {
        // The picture is narrower than the box, so the height decides: 480 x 960 in 640 x 480
        // gives 480 / 960 * 480 = 240, hence 240 x 480. The minimum of 1 keeps extremely thin
        // pictures visible.
        const int width = static_cast<int>(double(box.height()) / size.height() * size.width());
        return QSize(qMax(1, width), box.height());
    }
    const int height = static_cast<int>(double(box.width()) / size.width() * size.height());
    return QSize(box.width(), qMax(1, height));
}

QImage SlideFit::fit(const QImage &picture, const QSize &box) {
    QImage canvas(box, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    const QSize size = fittedSize(picture.size(), box);
    if (picture.isNull() || size.isEmpty())
        return canvas;
    const QImage scaled = picture.size() == size
                              ? picture
                              : picture.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QPainter painter(&canvas);
    painter.drawImage((box.width() - size.width()) / 2, (box.height() - size.height()) / 2, scaled);
    return canvas;
}

QImage SlideFit::read(const QString &path, const QSize &box) {
    const QImage picture = PictureFile::read(path, box, kMaxDecodedPixels);
    const QSize size = fittedSize(picture.size(), box);
    if (picture.isNull() || size.isEmpty() || size.width() >= picture.width())
        return picture;
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage SlideFit::readFitted(const QString &path, const QSize &box) {
    return fit(read(path, box), box);
}
