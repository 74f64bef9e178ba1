#include "OverlayFilter.h"

#include "FrameRows.h"
#include "ParamText.h"

#include <algorithm>

namespace EM {

OverlayFilter::OverlayFilter(const ParamMap &params) {
    SetParam(params);
}

bool OverlayFilter::SetParam(const ParamMap &params) {
    auto pictures = params.find("pictures");
    if (pictures != params.end() && (pictures->second != m_pictures || !m_sequence)) {
        m_pictures = pictures->second;
        m_sequence = std::make_unique<PictureSequence>(ParamText::list(m_pictures));
        m_started = false;
    }
    m_fps = ParamText::integer(params, "fps", m_fps, 1, 120);
    m_loop = ParamText::flag(params, "loop", m_loop);
    m_delay = ParamText::integer(params, "delay", m_delay, 0, 3600 * 1000);
    m_posX = ParamText::integer(params, "pos_x", m_posX, -1000000, 1000000);
    m_posY = ParamText::integer(params, "pos_y", m_posY, -1000000, 1000000);
    return true;
}

void OverlayFilter::waitForPictures() {
    if (m_sequence)
        m_sequence->wait();
}

std::size_t OverlayFilter::frameAt(std::uint32_t elapsedMs, std::size_t count, int fps, bool loop,
                                   int delayMs) {
    if (count <= 1 || fps <= 0)
        return 0;
    const std::uint64_t playMs = (static_cast<std::uint64_t>(count) * 1000 + fps - 1) / fps;
    std::uint64_t at = elapsedMs;
    if (loop)
        at %= playMs + static_cast<std::uint64_t>(std::max(0, delayMs));
    if (at >= playMs)
        return count - 1; // holding the last frame during the pause, or after a single run
    return std::min<std::size_t>(count - 1, at * fps / 1000);
}

void OverlayFilter::Draw(EffectImage &image) {
    if (!m_sequence)
        return;
    const std::size_t ready = m_sequence->ready();
    if (ready == 0)
        return;
    if (!m_started) {
        m_started = true;
        m_start = image.timestamp;
    }
    // While loading, the sequence is timed as if every listed file were there.
    const std::size_t count = m_sequence->finished() ? ready : m_sequence->listed();
    const std::size_t index =
        std::min(ready - 1, frameAt(image.timestamp - m_start, count, m_fps, m_loop, m_delay));
    const cv::Mat &picture = m_sequence->frame(index);

    const long long x0 = static_cast<long long>(m_posX) * image.width / 1000;
    const long long y0 = static_cast<long long>(m_posY) * image.height / 1000;
    const int firstColumn = static_cast<int>(std::clamp<long long>(-x0, 0, picture.cols));
    const int lastColumn =
        static_cast<int>(std::clamp<long long>(image.width - x0, 0, picture.cols));
    const int firstRow = static_cast<int>(std::clamp<long long>(-y0, 0, picture.rows));
    const int lastRow = static_cast<int>(std::clamp<long long>(image.height - y0, 0, picture.rows));
    for (int row = firstRow; row < lastRow; ++row) {
        const unsigned char *from = picture.ptr(row) + firstColumn * 4;
        unsigned char *to = uprightRow(image, static_cast<int>(y0 + row)) + (x0 + firstColumn) * 3;
        for (int column = firstColumn; column < lastColumn; ++column, from += 4, to += 3) {
            const unsigned alpha = from[3];
            if (alpha == 0)
                continue;
            if (alpha == 255) {
                to[0] = from[0];
                to[1] = from[1];
                to[2] = from[2];
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                const unsigned value = to[c] * (255 - alpha) + from[c] * alpha + 128;
                to[c] = static_cast<unsigned char>((value + (value >> 8)) >> 8);
            }
        }
    }
}

} // namespace EM
