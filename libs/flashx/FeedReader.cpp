#include "libs/flashx/FeedReader.h"

#include "platform/FeedLayout.h"

#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

namespace flashx {

FeedReader::~FeedReader() {
    sws_freeContext(m_largeScaler);
    sws_freeContext(m_smallScaler);
}

int FeedReader::open(std::string &error) {
    struct Item {
        platform::NamedSharedMemory &memory;
        const char *name;
        std::size_t size;
    };
    Item items[] = {{m_flag, feed::kFlagName, feed::kFlagBytes},
                    {m_large, feed::kLargeName, feed::kLargeBytes},
                    {m_small, feed::kSmallName, feed::kSmallBytes}};
    for (Item &item : items) {
        if (item.memory.isOpen() || item.memory.openExisting(item.name, item.size) == 0)
            continue;
        using Failure = platform::NamedSharedMemory::Failure;
        switch (item.memory.failure()) {
        case Failure::Missing:
            error = std::string("the picture feed '") + item.name +
                    "' is not there; is the program running?";
            break;
        case Failure::ForeignOwner:
        case Failure::OpenToOthers:
            // Recording it would record whatever that user chooses to put there.
            error = std::string("the picture feed '") + item.name +
                    "' is not this user's own, so it is not recorded: " + item.memory.error();
            break;
        default:
            error = std::string("the picture feed '") + item.name +
                    "' cannot be read: " + item.memory.error();
            break;
        }
        return -1;
    }
    return 0;
}

// Everything is read through the descriptors rather than the mappings: whoever owns the
// objects can shrink them at any moment, and a read through a mapping past the new end would
// end the whole program.
bool FeedReader::largeIsCurrent() const {
    unsigned char flag = 0;
    return m_flag.readAt(0, &flag, 1) && flag == feed::kFlagLarge;
}

void FeedReader::currentSize(int &width, int &height) const {
    const bool large = largeIsCurrent();
    width = large ? feed::kLargeWidth : feed::kSmallWidth;
    height = large ? feed::kLargeHeight : feed::kSmallHeight;
}

int FeedReader::prepare(int width, int height, AVPixelFormat format, std::string &error) {
    // The large picture keeps its shape: fitted to the frame's width, centred, on even rows
    // so the chroma planes line up.
    m_largeHeight = height;
    m_largeTop = 0;
    m_largeBars = false;
    const int fittedHeight = (width * feed::kLargeHeight / feed::kLargeWidth) & ~1;
    if (format == AV_PIX_FMT_YUV420P && fittedHeight > 0 && fittedHeight < height) {
        m_largeHeight = fittedHeight;
        m_largeTop = ((height - fittedHeight) / 2) & ~1;
        m_largeBars = true;
    }
    // Bicubic is what the FFmpeg program scales with by default.
    m_largeScaler = sws_getContext(feed::kLargeWidth, feed::kLargeHeight, AV_PIX_FMT_BGR24, width,
                                   m_largeHeight, format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    m_smallScaler = sws_getContext(feed::kSmallWidth, feed::kSmallHeight, AV_PIX_FMT_BGR24, width,
                                   height, format, SWS_BICUBIC, nullptr, nullptr, nullptr);
    m_stored.assign(feed::kLargeBytes, 0);
    m_upright.assign(feed::kLargeBytes + 64, 0);
    if (!m_largeScaler || !m_smallScaler) {
        error = "cannot convert the feed's pictures to the encoder's format";
        return -1;
    }
    return 0;
}

int FeedReader::capture(AVFrame *frame, std::string &error) {
    // Any flag value but 2 means the 640 x 480 picture, which is also what the program shows
    // before it has chosen.
    const bool large = largeIsCurrent();
    const int width = large ? feed::kLargeWidth : feed::kSmallWidth;
    const int height = large ? feed::kLargeHeight : feed::kSmallHeight;
    const platform::NamedSharedMemory &object = large ? m_large : m_small;
    const std::size_t bytes = large ? feed::kLargeBytes : feed::kSmallBytes;
    // One read takes the picture in one short moment while the program may be overwriting it.
    if (!object.readAt(0, m_stored.data(), bytes)) {
        error = std::string("the picture feed '") + (large ? feed::kLargeName : feed::kSmallName) +
                "' shrank to " + std::to_string(object.currentSize()) + " bytes while recording";
        return -1;
    }
    // Turned upright in a buffer of our own: the conversion reads a little past the end of a
    // row, which the buffer has room for.
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        std::memcpy(&m_upright[y * row], &m_stored[static_cast<std::size_t>(height - 1 - y) * row],
                    row);
    }
    const uint8_t *source[1] = {m_upright.data()};
    const int sourceStride[1] = {width * 3};
    if (!large || !m_largeBars) {
        sws_scale(large ? m_largeScaler : m_smallScaler, source, sourceStride, 0, height,
                  frame->data, frame->linesize);
        return 0;
    }
    // Black bars (video-range black: Y 16, chroma 128), the picture between them.
    const int chromaWidth = (frame->width + 1) / 2;
    for (int y = 0; y < frame->height; ++y) {
        if (y >= m_largeTop && y < m_largeTop + m_largeHeight)
            continue;
        std::memset(frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0], 16,
                    static_cast<std::size_t>(frame->width));
        if (y % 2 == 0) {
            for (int plane = 1; plane <= 2; ++plane)
                std::memset(frame->data[plane] +
                                static_cast<std::ptrdiff_t>(y / 2) * frame->linesize[plane],
                            128, static_cast<std::size_t>(chromaWidth));
        }
    }
    uint8_t *target[3] = {
        frame->data[0] + static_cast<std::ptrdiff_t>(m_largeTop) * frame->linesize[0],
        frame->data[1] + static_cast<std::ptrdiff_t>(m_largeTop / 2) * frame->linesize[1],
        frame->data[2] + static_cast<std::ptrdiff_t>(m_largeTop / 2) * frame->linesize[2]};
    sws_scale(m_largeScaler, source, sourceStride, 0, height, target, frame->linesize);
    return 0;
}

} // namespace flashx
