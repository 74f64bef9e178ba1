// Feed pictures (BGR, rows bottom-up) into the YUYV frames the loopback device takes.
#include "capture/YuyvConverter.h"
#include "LoopbackTestSupport.h"

using namespace loopbacktest;

namespace {

// Purple has three different non-zero channels, so a swapped channel order would change its
// result.
const Bgr kRed{0, 0, 255}, kGreen{0, 255, 0}, kBlue{255, 0, 0}, kWhite{255, 255, 255},
    kBlack{0, 0, 0}, kPurple{200, 60, 150};

} // namespace

TEST(YuyvConverter, FlatColoursBecomeStudioRangeBt601) {
    // Y, U, V in the order of the colours below. Red, for example: Y = 16 + 219 * 0.299 = 81, U =
    // 128 - 224 * 0.169 = 90, V = 128 + 224 * 0.5 = 240.
    const Yuv fixed[] = {
        {16, 128, 128}, {235, 128, 128}, {81, 90, 240}, {145, 54, 34}, {41, 240, 110}};
    const Bgr colours[] = {kBlack, kWhite, kRed, kGreen, kBlue};
    YuyvConverter converter;
    // Runs 640x480 and 1280x720 through the same converter, so anything it keeps from one size
    // must not harm the next.
    for (int size : {640, 1280}) {
        const int width = size, height = size == 1280 ? 720 : 480;
        std::vector<unsigned char> yuyv(static_cast<std::size_t>(width) * height * 2);
        for (int i = 0; i < 5; ++i) {
            // The formula and the textbook values agree, so the helper itself is checked too.
            EXPECT_TRUE(nearYuv(studioYuv(colours[i]), fixed[i], 0));
            const auto picture = solidPicture(width, height, colours[i]);
            ASSERT_EQ(converter.convert(picture.data(), width, height, yuyv.data(), width, height,
                                        width * 2),
                      0);
            // The first pixel, the last one, and an odd column (321 or 641), which is the second
            // pixel of its pair and so has its own luma byte.
            for (auto [x, y] : {std::pair{0, 0}, {width - 1, height - 1}, {width / 2 + 1, 7}})
                EXPECT_TRUE(nearYuv(yuyvAt(yuyv.data(), width * 2, x, y), fixed[i], 1))
                    << "colour " << i << " at " << x << "," << y << " size " << width;
        }
    }
    // A mixed colour too.
    const auto picture = solidPicture(640, 480, kPurple);
    std::vector<unsigned char> yuyv(640 * 480 * 2);
    ASSERT_EQ(converter.convert(picture.data(), 640, 480, yuyv.data(), 640, 480, 1280), 0);
    EXPECT_TRUE(nearYuv(yuyvAt(yuyv.data(), 1280, 100, 100), studioYuv(kPurple), 1));
}

TEST(YuyvConverter, BottomUpRowsComeOutTopRowFirst) {
    // On screen: red above row 200, blue below; in memory blue comes first.
    const auto picture = feedPicture(640, 480, kRed, kBlue, 200);
    std::vector<unsigned char> yuyv(640 * 480 * 2);
    YuyvConverter converter;
    ASSERT_EQ(converter.convert(picture.data(), 640, 480, yuyv.data(), 640, 480, 1280), 0);
    // Rows 0 and 199, then 200 and 479, are the first and last of each colour, so both a missing
    // flip and a shift by one row would show.
    for (int y : {0, 199})
        EXPECT_TRUE(nearYuv(yuyvAt(yuyv.data(), 1280, 320, y), studioYuv(kRed), 1)) << y;
    for (int y : {200, 479})
        EXPECT_TRUE(nearYuv(yuyvAt(yuyv.data(), 1280, 320, y), studioYuv(kBlue), 1)) << y;
}

TEST(YuyvConverter, LeftAndRightHalvesKeepTheirOwnChroma) {
    // Left half white, right half green, rows all alike.
    std::vector<unsigned char> picture(1280 * 720 * 3);
    for (int i = 0; i < 1280 * 720; ++i) {
        // i % 1280 is the column. Green is 255 everywhere; only blue and red drop to 0 on the
        // right, which turns white into green.
        const bool left = (i % 1280) < 640;
        picture[i * 3] = left ? 255 : 0;
        picture[i * 3 + 1] = 255;
        picture[i * 3 + 2] = left ? 255 : 0;
    }
    std::vector<unsigned char> yuyv(1280 * 720 * 2);
    YuyvConverter converter;
    ASSERT_EQ(converter.convert(picture.data(), 1280, 720, yuyv.data(), 1280, 720, 2560), 0);
    // Columns 600 and 680 keep 40 pixels away from the edge at 640, where scaling or shared chroma
    // could mix the two colours.
    for (int x : {0, 600})
        EXPECT_TRUE(nearYuv(yuyvAt(yuyv.data(), 2560, x, 360), studioYuv(kWhite), 1)) << x;
    for (int x : {680, 1279})
        EXPECT_TRUE(nearYuv(yuyvAt(yuyv.data(), 2560, x, 360), studioYuv(kGreen), 1)) << x;
}

TEST(YuyvConverter, ScalesToAnotherSizeAndLeavesRowPaddingAlone) {
    const auto picture = feedPicture(1280, 720, kRed, kBlue, 360);
    // 1280 bytes of pixels and 64 of padding make rows of 1344 bytes.
    const int stride = 640 * 2 + 64;
    // The 0xAA fill marks bytes the converter has not touched.
    std::vector<unsigned char> yuyv(static_cast<std::size_t>(stride) * 480, 0xAA);
    YuyvConverter converter;
    ASSERT_EQ(converter.convert(picture.data(), 1280, 720, yuyv.data(), 640, 480, stride), 0);
    // The edge at row 360 of 720 moves to row 240 of 480, far from rows 10 and 470.
    EXPECT_TRUE(nearYuv(yuyvAt(yuyv.data(), stride, 10, 10), studioYuv(kRed), 1));
    EXPECT_TRUE(nearYuv(yuyvAt(yuyv.data(), stride, 630, 470), studioYuv(kBlue), 1));
    // Looks at bytes 1280 to 1343 of the first, a middle and the last row; a write past the pixels
    // would replace the marker.
    for (int y : {0, 239, 479})
        for (int i = 1280; i < stride; ++i)
            ASSERT_EQ(yuyv[static_cast<std::size_t>(y) * stride + i], 0xAA) << y;
}

TEST(YuyvConverter, RefusesUnusableSizes) {
    const auto picture = solidPicture(640, 480, kRed);
    std::vector<unsigned char> yuyv(1280 * 720 * 2, 0x11);
    // Each row breaks one rule. A stride of 1282 is enough for 641 pixels, so only the odd width
    // can be the reason there, and 1279 is one byte short of a 640-pixel row.
    struct Case {
        const char *name;
        const unsigned char *source;
        int width, height, outWidth, outHeight, outStride;
    } cases[] = {
        {"odd output width", picture.data(), 640, 480, 641, 480, 1282},
        {"stride shorter than a row", picture.data(), 640, 480, 640, 480, 1279},
        {"no source", nullptr, 640, 480, 640, 480, 1280},
        {"zero height", picture.data(), 640, 0, 640, 480, 1280},
        {"negative output", picture.data(), 640, 480, -640, 480, 1280},
    };
    YuyvConverter converter;
    for (const Case &c : cases) {
        EXPECT_EQ(converter.convert(c.source, c.width, c.height, yuyv.data(), c.outWidth,
                                    c.outHeight, c.outStride),
                  -1)
            << c.name;
    }
    // The marker is still there, so the refusals came before anything was written to the start of
    // the buffer.
    EXPECT_EQ(yuyv[0], 0x11);
    // A refusal does not spoil the next good call.
    EXPECT_EQ(converter.convert(picture.data(), 640, 480, yuyv.data(), 640, 480, 1280), 0);
    EXPECT_TRUE(nearYuv(yuyvAt(yuyv.data(), 1280, 0, 0), studioYuv(kRed), 1));
}
