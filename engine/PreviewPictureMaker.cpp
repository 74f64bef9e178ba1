#include "engine/PreviewPictureMaker.h"

#include "capture/FrameBuffer.h"
#include "engine/FrameSettings.h"
#include "engine/PreviewPicture.h"

#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
constexpr int kPreviewWidth = 640;
constexpr int kPreviewHeight = 480;
constexpr int kBandTop = 60; // (480 - 360) / 2 for a 16:9 frame
} // namespace

PreviewPictureMaker::PreviewPictureMaker(int width, int height)
    : m_width(width), m_height(height), m_high(OutputGeometry::isLarge(width, height)) {
    for (QImage &picture : m_pictures) {
        picture = m_high ? QImage(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32)
                         : QImage(width, height, QImage::Format_RGB32);
        picture.fill(Qt::black); // the letterbox bands stay black for good
    }
}

void PreviewPictureMaker::drawUpright(const unsigned char *frame, QImage &target) const {
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 4;
    for (int row = 0; row < m_height; ++row)
        std::memcpy(target.scanLine(m_height - 1 - row), frame + row * rowBytes, rowBytes);
}

// Every other pixel of every other row lands in the band between the letterbox bars, which is
// what a fast (nearest) halving of the upright picture gives.
void PreviewPictureMaker::drawHalvedIntoBand(const unsigned char *frame, QImage &target) const {
    const int bandHeight = m_height / 2;
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 4;
    for (int y = 0; y < bandHeight; ++y) {
        const auto *source = reinterpret_cast<const quint32 *>(
            frame + static_cast<std::size_t>(m_height - 1 - 2 * y) * rowBytes);
        auto *line = reinterpret_cast<quint32 *>(target.scanLine(kBandTop + y));
        // The next row read, asked for now: the processor's own read-ahead does not jump rows.
        if (y + 1 < bandHeight)
            askForBytes(frame + static_cast<std::size_t>(m_height - 3 - 2 * y) * rowBytes,
                        rowBytes);
        int x = 0;
#if defined(__x86_64__)
        // Four pixels out of eight per step: one shuffle keeps the even ones of two loads.
        for (; x + 4 <= kPreviewWidth; x += 4) {
            const __m128 low = _mm_loadu_ps(reinterpret_cast<const float *>(source + 2 * x));
            const __m128 high = _mm_loadu_ps(reinterpret_cast<const float *>(source + 2 * x + 4));
            _mm_storeu_ps(reinterpret_cast<float *>(line + x),
                          _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0)));
        }
#endif
        for (; x < kPreviewWidth; ++x)
            line[x] = source[2 * x];
    }
}

const QImage &PreviewPictureMaker::make(const unsigned char *frame) {
    QImage &target = m_pictures[m_next];
    m_next = 1 - m_next;
    if (target.size() !=
            (m_high ? QSize(kPreviewWidth, kPreviewHeight) : QSize(m_width, m_height)) ||
        target.format() != QImage::Format_RGB32) {
        target = m_high ? QImage(kPreviewWidth, kPreviewHeight, QImage::Format_RGB32)
                        : QImage(m_width, m_height, QImage::Format_RGB32);
        target.fill(Qt::black);
    }
    if (m_high)
        drawHalvedIntoBand(frame, target);
    else
        drawUpright(frame, target);
    return target;
}
