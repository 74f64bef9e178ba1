/*
 * Checks how a frame is shared between a main picture and a small one in its corner. pipBoxFor
 * turns the sub-screen size into a box, copyFrameOutside writes the main picture around that box,
 * and fillPipBox writes the small picture into it. Both writers must be given the same box, or
 * pixels would be missed or written twice.
 */
#include "engine/FramePixels.h"

#include <gtest/gtest.h>

#include <vector>

TEST(FramePixels, PipBoxByPath) {
    // At 1280 x 720 the width doubles and the height grows by half, rounded down: 201 x 151 gives
    // 402 x 226. Sizes beyond the frame are cut to it, so 1000 x 1000 gives 1280 x 720.
    const struct {
        int frameWidth, frameHeight, subWidth, subHeight, boxWidth, boxHeight;
    } cases[] = {
        {640, 480, 200, 150, 200, 150},     {1280, 720, 200, 150, 400, 225},
        {1280, 720, 201, 151, 402, 226},    {640, 480, 900, 700, 640, 480},
        {1280, 720, 1000, 1000, 1280, 720}, {640, 480, 0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        const PipBox box = pipBoxFor(c.frameWidth, c.frameHeight, c.subWidth, c.subHeight);
        EXPECT_EQ(box.width, c.boxWidth) << c.frameWidth << " " << c.subWidth;
        EXPECT_EQ(box.height, c.boxHeight) << c.frameWidth << " " << c.subHeight;
    }
}

// A main writer leaves exactly the box; a sub writer fills exactly the box, so together every
// byte of the feed is written once.
TEST(FramePixels, MainAndSubWritersSplitTheFrameAtTheBox) {
    const int width = 1280, height = 720;
    std::vector<unsigned char> frame(width * height * 4);
    // A row is 5,120 bytes, which leaves 100 when divided by 251, so neighbouring rows differ and
    // a shifted row shows.
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(i % 251);
    std::vector<unsigned char> feed(width * height * 3, 0xEE);
    std::vector<unsigned char> last(width * height * 4, 0xEE);
    const PipBox box = pipBoxFor(width, height, 200, 150);
    copyFrameOutside(frame.data(), width, height, box, feed.data(), last.data());

    std::vector<unsigned char> picture(box.width * box.height * 4, 0x11);
    fillPipBox(picture.data(), box.width * 4, width, box, feed.data(), last.data());

    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            const std::size_t pixel = static_cast<std::size_t>(row) * width + x;
            // Row 0 is the bottom of the picture, so the box covers stored rows 0 to 224 and x
            // from 880.
            const bool inBox = row < box.height && x >= width - box.width;
            for (int c = 0; c < 3; ++c) {
                const unsigned char expected = inBox ? 0x11 : frame[pixel * 4 + c];
                ASSERT_EQ(feed[pixel * 3 + c], expected) << row << "," << x;
            }
            ASSERT_EQ(last[pixel * 4 + 3], inBox ? 0x11 : 255); // frames go on opaque
        }
    }
}

TEST(FramePixels, WithoutABoxEveryPixelIsCopiedAndAlphaDropped) {
    const int width = 640, height = 480;
    std::vector<unsigned char> frame(width * height * 4);
    for (std::size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> feed(width * height * 3);
    // An empty box leaves nothing out, and a null last frame means that only the feed is written.
    copyFrameOutside(frame.data(), width, height, PipBox{}, feed.data(), nullptr);
    for (std::size_t p = 0; p < static_cast<std::size_t>(width) * height; ++p)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(feed[p * 3 + c], frame[p * 4 + c]);
    // The pattern gave these two alpha bytes 21 and 249, so 255 can only come from this call.
    setOpaque(frame.data(), width * height);
    EXPECT_EQ(frame[3], 255);
    EXPECT_EQ(frame[frame.size() - 1], 255);
}
