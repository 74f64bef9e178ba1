/*
 * Repacks or scales one bottom-up 24-bit picture into a top-down 32-bit one. Equal sizes take a
 * plain byte loop; any other size goes through a libswscale context, which is kept and replaced
 * only when one of the four sizes changes. The context and its sizes are updated without a lock,
 * so calls on one object must not overlap.
 */
#include "capture/BgrxConverter.h"

#include <cstddef>
#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

BgrxConverter::~BgrxConverter() {
    // A null context, left when no call had to scale, is accepted by sws_freeContext.
    sws_freeContext(m_context);
}

int BgrxConverter::convert(const unsigned char *bgrBottomUp, int width, int height,
                           unsigned char *bgrx, int outWidth, int outHeight, int outStride) {
    if (bgrBottomUp == nullptr || bgrx == nullptr || width <= 0 || height <= 0 || outWidth <= 0 ||
        outHeight <= 0 || outStride < outWidth * 4)
        return -1;
    // Source rows are taken as packed, without padding: 1920 bytes for a width of 640.
    const int sourceStride = width * 3;
    if (width == outWidth && height == outHeight) {
        // The usual case: the reader runs at the feed's size, a plain repack is exact and cheap.
        for (int row = 0; row < height; ++row) {
            // Output row 0 reads the last stored row, so with a height of 480 it starts at 479 *
            // sourceStride.
            const unsigned char *in =
                bgrBottomUp + static_cast<std::ptrdiff_t>(height - 1 - row) * sourceStride;
            unsigned char *out = bgrx + static_cast<std::ptrdiff_t>(row) * outStride;
            for (int x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
                out[3] = 0xff;
            }
        }
        return 0;
    }
    const int key[4] = {width, height, outWidth, outHeight};
    if (m_context == nullptr || std::memcmp(key, m_key, sizeof key) != 0) {
        m_context =
            sws_getCachedContext(m_context, width, height, AV_PIX_FMT_BGR24, outWidth, outHeight,
                                 AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (m_context == nullptr)
            return -1;
        // Recorded only after success. After a failure m_context is null, so the next call tries
        // again whatever m_key holds.
        std::memcpy(m_key, key, sizeof key);
    }
    // A negative stride from the last row reads the bottom-up picture top row first.
    const uint8_t *source[4] = {bgrBottomUp +
                                    static_cast<std::ptrdiff_t>(height - 1) * sourceStride,
                                nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {-sourceStride, 0, 0, 0};
    uint8_t *target[4] = {bgrx, nullptr, nullptr, nullptr};
    const int targetStrides[4] = {outStride, 0, 0, 0};
    const int rows = sws_scale(m_context, source, sourceStrides, 0, height, target, targetStrides);
    return rows == outHeight ? 0 : -1;
}
