/*
 * Writes BGR test pictures and a flag byte into three named shared memory objects. create must
 * succeed before setFlag or publish, which write straight into the mapped memory. drawPattern
 * needs no feed: it fills a caller's buffer, which can then be handed to publish.
 */
#include "tests/flashx/TestFeed.h"

#include <cstring>

namespace {
const char *const kFlagName = "SHARED_FLAG_MEMORY";
const char *const kLargeName = "1280_720_SHARE";
const char *const kSmallName = "MYSHARE";
} // namespace

// An instance that never opened the flag removes no names, so it can't take away the objects of
// another feed.
TestFeed::~TestFeed() {
    if (m_flag.isOpen()) {
        platform::NamedSharedMemory::unlink(kFlagName);
        platform::NamedSharedMemory::unlink(kLargeName);
        platform::NamedSharedMemory::unlink(kSmallName);
    }
}

int TestFeed::create() {
    // Three bytes a pixel: 2764800 for the large picture and 921600 for the small one. The first
    // failure skips the remaining objects.
    if (m_flag.openOrCreate(kFlagName, 2) != 0 ||
        m_large.openOrCreate(kLargeName, 1280u * 720u * 3u) != 0 ||
        m_small.openOrCreate(kSmallName, 640u * 480u * 3u) != 0) {
        return -1;
    }
    setFlag(1);
    return 0;
}

void TestFeed::setFlag(unsigned char value) {
    m_flag.data()[0] = value;
}

// Width alone picks the object, and any width but 1280 goes to the small one, so the picture must
// fit it. Rows are flipped: with height 480, row 0 lands in row 479.
void TestFeed::publish(const unsigned char *upright, int width, int height) {
    unsigned char *target = width == 1280 ? m_large.data() : m_small.data();
    const std::size_t row = static_cast<std::size_t>(width) * 3;
    for (int y = 0; y < height; ++y) {
        std::memcpy(target + static_cast<std::size_t>(height - 1 - y) * row, upright + y * row,
                    row);
    }
}

void TestFeed::drawPattern(std::vector<unsigned char> &upright, int width, int height, int phase,
                           bool grain) {
    upright.resize(static_cast<std::size_t>(width) * height * 3);
    const int square = height / 6;
    // Moves 7 pixels a phase and wraps before leaving the picture. At 640 x 480 the square is 80
    // wide, so phase 80 gives 560 % 560 and starts again at 0. The width must exceed the square,
    // and phase must not be negative.
    const int squareX = (phase * 7) % (width - square);
    const int squareY = height / 2 - square / 2;
    // Seeding from the phase makes the grain repeatable for one picture and different between
    // phases.
    unsigned seed = 12345u + static_cast<unsigned>(phase) * 7919u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char b, g, r;
            bool top = y < height / 2;
            bool left = x < width / 2;
            if (top && left) {
                b = 40, g = 40, r = 210;
            } else if (top) {
                b = 40, g = 200, r = 40;
            } else if (left) {
                b = 210, g = 50, r = 40;
            } else {
                b = 128, g = 128, r = 128;
            }
            if (x >= squareX && x < squareX + square && y >= squareY && y < squareY + square) {
                b = g = r = 250;
            }
            int noise = 0;
            if (grain) {
                seed = seed * 1103515245u + 12345u;
                // Gives -3 to 4. The colours above lie between 40 and 250, so the sums stay within
                // 37 to 254 and never wrap in a byte.
                noise = static_cast<int>((seed >> 16) & 7) - 3;
            }
            unsigned char *pixel = &upright[(static_cast<std::size_t>(y) * width + x) * 3];
            pixel[0] = static_cast<unsigned char>(b + noise);
            pixel[1] = static_cast<unsigned char>(g + noise);
            pixel[2] = static_cast<unsigned char>(r + noise);
        }
    }
}
