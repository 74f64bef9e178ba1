/*
 * Expands a 64 x 64 chroma table into one weight per quantised colour, so that the costly
 * conversion runs once at load. A table of the wrong size is refused before the stored one is
 * touched.
 */
#include "SkinModel.h"

#include <algorithm>
#include <cmath>

namespace nama {

bool SkinModel::load(const unsigned char *data, std::size_t size, std::string &error) {
    if (size != kChromaBins * kChromaBins) {
        error = "skin table must hold 64 x 64 bytes";
        return false;
    }
    m_table.assign(64 * 64 * 64, 0);
    for (int r = 0; r < 64; ++r) {
        for (int g = 0; g < 64; ++g) {
            for (int b = 0; b < 64; ++b) {
                // Each step spans four levels, and + 1.5 is their mean: step 10 covers 40..43 and
                // stands for 41.5.
                const float R = r * 4 + 1.5f, G = g * 4 + 1.5f, B = b * 4 + 1.5f;
                const float y = 0.299f * R + 0.587f * G + 0.114f * B;
                const float cb = 128.0f + 0.564f * (B - y);
                const float cr = 128.0f + 0.713f * (R - y);
                // Full red (253.5, 1.5, 1.5) has cr near 253.9 and cb near 85.5, hence row 63,
                // column 21.
                const int ci = std::clamp(static_cast<int>(cr) >> 2, 0, 63);
                const int bi = std::clamp(static_cast<int>(cb) >> 2, 0, 63);
                float w = data[ci * kChromaBins + bi];
                // Deep shadow and blown highlights carry no reliable colour.
                if (y < 50.0f)
                    w *= std::max(0.0f, (y - 20.0f) / 30.0f);
                if (y > 240.0f)
                    w *= std::max(0.0f, (255.0f - y) / 15.0f);
                m_table[index(b * 4, g * 4, r * 4)] = static_cast<std::uint8_t>(w + 0.5f);
            }
        }
    }
    return true;
}

} // namespace nama
