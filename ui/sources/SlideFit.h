#pragma once
// How a picture becomes a slide (640 x 480) or a list thumbnail (80 x 80): drawn as large as it
// fits, centred on white. A picture that could not be read gives a plain white one.
#include <QImage>
#include <QSize>
#include <QString>

class SlideFit {
public:
    static constexpr QSize kSlide{640, 480};
    static constexpr QSize kThumbnail{80, 80};
    // The most pixels decoded for one picture. JPEG files are decoded reduced, so only their
    // reduced size counts; beyond the limit a picture is treated as unreadable.
    static constexpr qint64 kMaxDecodedPixels = 40LL * 1000 * 1000;

    static QImage fit(const QImage &picture, const QSize &box);
    static QImage slide(const QImage &picture) { return fit(picture, kSlide); }
    static QImage thumbnail(const QImage &picture) { return fit(picture, kThumbnail); }

    // Reads the file at no more than the size it will be drawn at in `box`, never decoding
    // more than kMaxDecodedPixels; null when the file is missing, unreadable or too large.
    static QImage read(const QString &path, const QSize &box);
    // The file fitted into `box` (white when it cannot be read).
    static QImage readFitted(const QString &path, const QSize &box);

    // The size a picture of `size` is drawn at inside `box`, its aspect ratio kept.
    static QSize fittedSize(const QSize &size, const QSize &box);
};
