/*
 * Cuts the border off a frame to get the rectangle to read, and turns what was read into an RGB32
 * picture of kWidth x kHeight, with black bars or stretched. A null or empty grab gives a black
 * picture of the same size, so both ways return the full size for it too.
 */
#include "ui/capture/ScreenFit.h"

#include <QPainter>

QRect ScreenFit::grabRect(const QRect &frame) {
    // The border goes from both sides, and one pixel more: a 400 x 300 frame at 300, 300 gives 385
    // x 285 at 307, 307.
    const int width = frame.width() - 2 * kBorder - 1;
    const int height = frame.height() - 2 * kBorder - 1;
    if (width <= 0 || height <= 0)
        return QRect();
    return QRect(frame.x() + kBorder, frame.y() + kBorder, width, height);
}

namespace {

QImage blackCanvas() {
    QImage canvas(ScreenFit::kWidth, ScreenFit::kHeight, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    return canvas;
}

} // namespace

QImage ScreenFit::letterboxed(const QImage &grab) {
    QImage canvas = blackCanvas();
    if (grab.isNull() || grab.width() <= 0 || grab.height() <= 0)
        return canvas;
    const float aspect = static_cast<float>(grab.width()) / static_cast<float>(grab.height());
    QPainter painter(&canvas);
    // A grab narrower than 4:3 fills the height: 480 x 960 becomes 240 x 480 at x = 200. Otherwise
    // the width is filled: 1280 x 720 becomes 640 x 360 at y = 60.
    if (aspect < 4.0f / 3.0f) {
        const int width = static_cast<int>(480.0 / grab.height() * grab.width());
        const QImage scaled = grab.scaled(width, kHeight);
        painter.drawImage((kWidth - scaled.width()) / 2, 0, scaled);
    } else {
        const int height = static_cast<int>(640.0 / grab.width() * grab.height());
        const QImage scaled = grab.scaled(kWidth, height);
        painter.drawImage(0, (kHeight - scaled.height()) / 2, scaled);
    }
    return canvas;
}

QImage ScreenFit::stretched(const QImage &grab) {
    if (grab.isNull() || grab.width() <= 0 || grab.height() <= 0)
        return blackCanvas();
    return grab.scaled(kWidth, kHeight, Qt::IgnoreAspectRatio)
        .convertToFormat(QImage::Format_RGB32);
}
