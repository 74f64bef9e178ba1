#pragma once
// A BGR frame of any size and row order, addressed in upright coordinates.
#include "EffectManager.h"

#include <cstdint>
#include <string>
#include <vector>

struct TestFrame {
    std::vector<unsigned char> bytes;
    EM::EffectImage image{};

    TestFrame(int width, int height, int rowOrder, unsigned char b = 0, unsigned char g = 0,
              unsigned char r = 0) {
        bytes.resize(static_cast<std::size_t>(width) * height * 3);
        for (std::size_t i = 0; i < bytes.size(); i += 3) {
            bytes[i] = b;
            bytes[i + 1] = g;
            bytes[i + 2] = r;
        }
        image.pixels = bytes.data();
        image.width = width;
        image.height = height;
        image.stride = width * 3;
        image.rowOrder = rowOrder;
    }
    // The record points into bytes, so a copy would point into the original.
    TestFrame(const TestFrame &) = delete;
    TestFrame &operator=(const TestFrame &) = delete;
    TestFrame(TestFrame &&) = default;

    unsigned char *at(int x, int y) {
        const int row = image.rowOrder == EM::kRowsBottomUp ? image.height - 1 - y : y;
        return bytes.data() + (static_cast<std::size_t>(row) * image.width + x) * 3;
    }
    // Packed 0xRRGGBB of pixel (x, y) from the top-left.
    std::uint32_t rgb(int x, int y) {
        const unsigned char *p = at(x, y);
        return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
    void fill(std::uint32_t colour) {
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                unsigned char *p = at(x, y);
                p[0] = colour & 0xFF;
                p[1] = (colour >> 8) & 0xFF;
                p[2] = (colour >> 16) & 0xFF;
            }
    }
};

inline std::string scratchFolder() {
    const char *folder = std::getenv("VH_TEST_SCRATCH");
    return folder ? folder : "/tmp";
}
