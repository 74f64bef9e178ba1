/*
 * Flips a raw frame upright and letterboxes it only at exactly 1280 x 720.
 */
#include "engine/PreviewPicture.h"

#include "engine/PreviewLetterbox.h"

QImage uprightPicture(const unsigned char *frame, int width, int height) {
    // Wraps the caller's memory without copying; mirrored then builds a picture with pixels of its
    // own.
    const QImage wrapped(frame, width, height, width * 4, QImage::Format_RGB32);
    return wrapped.mirrored(false, true);
}

QImage mainPreviewPicture(const unsigned char *frame, int width, int height) {
    const QImage picture = uprightPicture(frame, width, height);
    if (width == 1280 && height == 720)
        return PreviewLetterbox(picture).fitImage();
    return picture;
}
