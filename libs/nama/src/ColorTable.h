#pragma once
// Whitening and the colour look depend on a pixel's colour alone, so together they
// are one function of colour. It is tabulated over 64^3 colour cells whenever a setting
// changes; a frame then costs one look-up per pixel. Each cell stores its result minus the
// cell's low corner, and the pixel adds its own two low bits back, which keeps gradients
// smooth instead of stepping every four grey levels.
#include "FrameView.h"

#include <cstdint>
#include <vector>

namespace nama {

class LookTable;
class SkinModel;
struct BeautyTuning;

struct ColorSettings {
    float whiten = 0;    // 0..1
    float lookLevel = 0; // 0..1
    const LookTable *look = nullptr;
    const SkinModel *skin = nullptr;
    const BeautyTuning *tuning = nullptr;

    bool sameAs(const ColorSettings &o) const;
    bool isIdentity() const;
};

class ColorTable {
public:
    ColorTable();
    // Rebuilds the table when the settings differ from the last ones.
    void update(const ColorSettings &settings);
    void apply(const FrameView &frame) const;
    bool isIdentity() const { return m_identity; }

    // The colour one input colour becomes (blue, green, red), computed exactly; the table
    // holds this for every cell.
    static void transform(const ColorSettings &s, const float *bgrIn, float *bgrOut);

private:
    std::vector<std::uint32_t> m_cells;
    ColorSettings m_settings;
    bool m_built = false;
    bool m_identity = true;
};

} // namespace nama
