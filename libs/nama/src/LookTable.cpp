/*
 * Loads a colour cube from bytes and looks colours up in it, blending the eight grid points around
 * each input. The loader checks grid and size before it stores anything, and the lookup needs a
 * load that succeeded.
 */
#include "LookTable.h"

#include <algorithm>
#include <cstdint>

namespace nama {

bool LookTable::load(const unsigned char *data, std::size_t size, std::string &error) {
    if (size < 4) {
        error = "look table is empty";
        return false;
    }
    const std::uint32_t g =
        data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
    // Below 2 there is no cell to blend across. A grid of 2 needs exactly 4 + 2 * 2 * 2 * 3 = 28
    // bytes.
    if (g < 2 || g > 65 || size != 4 + static_cast<std::size_t>(g) * g * g * 3) {
        error = "look table size does not match its grid";
        return false;
    }
    m_grid = static_cast<int>(g);
    m_values.resize(static_cast<std::size_t>(g) * g * g * 3);
    for (std::size_t i = 0; i < m_values.size(); ++i)
        m_values[i] = data[4 + i];
    return true;
}

// The input is fully read before the first write, so both pointers may name the same array.
void LookTable::map(const float *in, float *out) const {
    const int G = m_grid;
    const float step = (G - 1) / 255.0f;
    int i0[3];
    float f[3];
    for (int c = 0; c < 3; ++c) {
        const float p = std::clamp(in[c], 0.0f, 255.0f) * step;
        // The upper neighbour must exist: with a grid of 33, input 255 lands at about 32, so cell
        // 31 is used with a fraction near 1.
        i0[c] = std::min(static_cast<int>(p), G - 2);
        f[c] = p - i0[c];
    }
    // in[] is blue, green, red; the table runs red-major.
    const int b = i0[0], gg = i0[1], r = i0[2];
    const float fb = f[0], fg = f[1], fr = f[2];
    for (int c = 0; c < 3; ++c) {
        auto at = [&](int rr, int g2, int bb) {
            return m_values[((static_cast<std::size_t>(rr) * G + g2) * G + bb) * 3 + c];
        };
        const float c00 = at(r, gg, b) + (at(r, gg, b + 1) - at(r, gg, b)) * fb;
        const float c01 = at(r, gg + 1, b) + (at(r, gg + 1, b + 1) - at(r, gg + 1, b)) * fb;
        const float c10 = at(r + 1, gg, b) + (at(r + 1, gg, b + 1) - at(r + 1, gg, b)) * fb;
        const float c11 =
            at(r + 1, gg + 1, b) + (at(r + 1, gg + 1, b + 1) - at(r + 1, gg + 1, b)) * fb;
        const float c0 = c00 + (c01 - c00) * fg;
        const float c1 = c10 + (c11 - c10) * fg;
        out[c] = c0 + (c1 - c0) * fr;
    }
}

} // namespace nama
