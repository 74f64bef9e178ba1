#include "capture/YuyvConverter.h"

#include <cstddef>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

YuyvConverter::~YuyvConverter() {
    sws_freeContext(m_context);
}

int YuyvConverter::convert(const unsigned char *bgrBottomUp, int width, int height,
                           unsigned char *yuyv, int outWidth, int outHeight, int outStride) {
    if (bgrBottomUp == nullptr || yuyv == nullptr || width <= 0 || height <= 0 || outWidth <= 0 ||
        outHeight <= 0 || outWidth % 2 != 0 || outStride < outWidth * 2)
        return -1;
    const int key[4] = {width, height, outWidth, outHeight};
    const bool sameSizes = m_context != nullptr && key[0] == m_key[0] && key[1] == m_key[1] &&
                           key[2] == m_key[2] && key[3] == m_key[3];
    if (!sameSizes) {
        // Bilinear only matters when the device runs at another size than the feed.
        m_context =
            sws_getCachedContext(m_context, width, height, AV_PIX_FMT_BGR24, outWidth, outHeight,
                                 AV_PIX_FMT_YUYV422, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (m_context == nullptr)
            return -1;
        // Readers of a camera assume BT.601 with studio range unless told otherwise, and the
        // device format says so too.
        const int *bt601 = sws_getCoefficients(SWS_CS_ITU601);
        sws_setColorspaceDetails(m_context, bt601, 1, bt601, 0, 0, 1 << 16, 1 << 16);
        for (int i = 0; i < 4; ++i)
            m_key[i] = key[i];
    }
    // A negative stride from the last row reads the bottom-up picture top row first.
    const int sourceStride = width * 3;
    const uint8_t *source[4] = {bgrBottomUp +
                                    static_cast<std::ptrdiff_t>(height - 1) * sourceStride,
                                nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {-sourceStride, 0, 0, 0};
    uint8_t *target[4] = {yuyv, nullptr, nullptr, nullptr};
    const int targetStrides[4] = {outStride, 0, 0, 0};
    const int rows = sws_scale(m_context, source, sourceStrides, 0, height, target, targetStrides);
    return rows == outHeight ? 0 : -1;
}
