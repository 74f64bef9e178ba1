#pragma once
// One colour look: a G x G x G table from input to output colour, read with trilinear
// interpolation.
#include <cstddef>
#include <string>
#include <vector>

namespace nama {

class LookTable {
public:
    // Reads a "look:<name>" entry (u32 grid size, then blue-green-red triples).
    bool load(const unsigned char *data, std::size_t size, std::string &error);

    // Colour in 0..255 floats (blue, green, red) to the look's colour.
    void map(const float *bgrIn, float *bgrOut) const;
    int grid() const { return m_grid; }

private:
    int m_grid = 0;
    std::vector<float> m_values; // index ((r * G) + g) * G + b, three values each
};

} // namespace nama
