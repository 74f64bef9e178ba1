// The colour table applied to a frame gives every pixel the colour its settings make of it,
// whichever instruction set the processor offers, up to the last pixel of an odd count.
#include "ColorTable.h"
#include "BeautySettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

TEST(ColorTable, EveryPixelGetsTheColourItsSettingsMake) {
    nama::BeautyTuning tuning;
    nama::ColorSettings settings;
    settings.whiten = 0.8f;
    settings.tuning = &tuning;
    nama::ColorTable table;
    table.update(settings);
    ASSERT_FALSE(table.isIdentity());

    // 37 x 29: neither the rows nor the whole count fill blocks of eight pixels.
    constexpr int kWidth = 37, kHeight = 29;
    std::vector<unsigned char> pixels(kWidth * kHeight * 4);
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const std::size_t n = i / 4;
        pixels[i] = static_cast<unsigned char>(n * 7);
        pixels[i + 1] = static_cast<unsigned char>(n * 13 + 5);
        pixels[i + 2] = static_cast<unsigned char>(255 - n * 3);
        pixels[i + 3] = static_cast<unsigned char>(n);
    }
    const std::vector<unsigned char> before = pixels;
    nama::FrameView frame;
    frame.pixels = pixels.data();
    frame.width = kWidth;
    frame.height = kHeight;
    table.apply(frame);

    int worst = 0;
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        const float in[3] = {float(before[i]), float(before[i + 1]), float(before[i + 2])};
        float out[3];
        nama::ColorTable::transform(settings, in, out);
        for (int c = 0; c < 3; ++c)
            worst =
                std::max(worst, std::abs(pixels[i + c] - static_cast<int>(std::lround(out[c]))));
        ASSERT_EQ(pixels[i + 3], before[i + 3]) << "alpha of pixel " << i / 4;
    }
    // The table is exact at the middle of each 4-level cell; the curve bends a little within.
    EXPECT_LE(worst, 3);
}
