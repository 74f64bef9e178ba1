#pragma once
// Picture files for windows (slides, thumbnails, previews), read through the effect library's
// bounded reader: regular files only, sized from the header first, JPEG decoded reduced, and
// anything that cannot be decoded within the memory bounds refused.
#include <QImage>
#include <QSize>
#include <QString>

class PictureFile {
public:
    // The picture at `path`, upright, decoded at no less than `box` needs where the format
    // allows a reduced decode (any size when `box` is empty) and never past `maxPixels`. Null
    // when the file is missing, not a regular file, not a picture, or too large; `reason`
    // then says which.
    static QImage read(const QString &path, const QSize &box = QSize(),
                       qint64 maxPixels = kMaxPixels, QString *reason = nullptr);

    static constexpr qint64 kMaxPixels = 50LL * 1000 * 1000;
};
