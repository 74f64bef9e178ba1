#include "engine/FramePixels.h"

#include "engine/FrameFeed.h"

#include <algorithm>
#include <cstring>

namespace {

void dropAlpha(const unsigned char *source, unsigned char *target, int pixels) {
    FrameFeed::dropAlpha(source, target, static_cast<std::size_t>(pixels));
}

} // namespace

PipBox pipBoxFor(int frameWidth, int frameHeight, int subWidth, int subHeight) {
    PipBox box;
    if (frameWidth == 1280) {
        box.width = 2 * subWidth;
        box.height = 3 * subHeight / 2;
    } else {
        box.width = subWidth;
        box.height = subHeight;
    }
    box.width = std::clamp(box.width, 0, frameWidth);
    box.height = std::clamp(box.height, 0, frameHeight);
    return box;
}

void copyFrameOutside(const unsigned char *frame, int width, int height, const PipBox &box,
                      unsigned char *feed, unsigned char *lastFrame) {
    const bool leaveBox = box.width > 0 && box.height > 0;
    if (!leaveBox) {
        if (feed)
            dropAlpha(frame, feed, width * height);
        if (lastFrame)
            std::memcpy(lastFrame, frame, static_cast<std::size_t>(width) * height * 4);
        return;
    }
    const int keep = width - box.width;
    for (int row = 0; row < height; ++row) {
        const int pixels = row < box.height ? keep : width;
        const std::size_t offset = static_cast<std::size_t>(row) * width;
        if (feed)
            dropAlpha(frame + offset * 4, feed + offset * 3, pixels);
        if (lastFrame)
            std::memcpy(lastFrame + offset * 4, frame + offset * 4,
                        static_cast<std::size_t>(pixels) * 4);
    }
}

void fillPipBox(const unsigned char *picture, int pictureStride, int frameWidth, const PipBox &box,
                unsigned char *feed, unsigned char *lastFrame) {
    const int firstColumn = frameWidth - box.width;
    for (int row = 0; row < box.height; ++row) {
        const unsigned char *source = picture + static_cast<std::size_t>(row) * pictureStride;
        const std::size_t offset = static_cast<std::size_t>(row) * frameWidth + firstColumn;
        if (feed)
            dropAlpha(source, feed + offset * 3, box.width);
        if (lastFrame)
            std::memcpy(lastFrame + offset * 4, source, static_cast<std::size_t>(box.width) * 4);
    }
}

void setOpaque(unsigned char *frame, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i)
        frame[i * 4 + 3] = 255;
}
