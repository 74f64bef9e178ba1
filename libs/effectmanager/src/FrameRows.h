#pragma once
// Row access in upright coordinates, so filters draw the same way into top-down and bottom-up
// buffers.
#include "EffectManager.h"

namespace EM {

inline bool isBottomUp(const EffectImage &image) {
    return image.rowOrder == kRowsBottomUp;
}

// Row y counted from the top of the picture as seen.
inline unsigned char *uprightRow(const EffectImage &image, int y) {
    const int memoryRow = isBottomUp(image) ? image.height - 1 - y : y;
    return image.pixels + static_cast<long long>(memoryRow) * image.stride;
}

// Bytes of one pixel: 3 for BGR24, 4 for BGRA32.
inline int pixelBytes(const EffectImage &image) {
    return image.pixelFormat == kFormatBgra32 ? 4 : 3;
}

// True when the record describes a BGR24 or BGRA32 picture whose rows all fit in its stride.
inline bool isDrawable(const EffectImage &image) {
    return image.pixels != nullptr && image.width > 0 && image.height > 0 &&
           (image.pixelFormat == kFormatBgr24 || image.pixelFormat == kFormatBgra32) &&
           static_cast<long long>(image.stride) >=
               static_cast<long long>(pixelBytes(image)) * image.width;
}

} // namespace EM
