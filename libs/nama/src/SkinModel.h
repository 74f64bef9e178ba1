#pragma once
// How likely a colour is skin, from a chroma table shipped in the beauty bundle, spread into
// a table over quantised blue-green-red so a pixel costs one look-up.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nama {

class SkinModel {
public:
    static constexpr int kChromaBins = 64;

    // Reads the 64 x 64 chroma table ([Cr/4][Cb/4], 0..255).
    bool load(const unsigned char *data, std::size_t size, std::string &error);
    bool isLoaded() const { return !m_table.empty(); }

    // Skin weight 0..255 of a colour.
    std::uint8_t weight(int b, int g, int r) const { return m_table[index(b, g, r)]; }
    static int index(int b, int g, int r) { return (b >> 2) | ((g >> 2) << 6) | ((r >> 2) << 12); }
    const std::uint8_t *table() const { return m_table.data(); }

private:
    std::vector<std::uint8_t> m_table; // 64^3, indexed by index()
};

} // namespace nama
