#pragma once
// The four beauty levels the sliders set: one table holds each level's settings key (also the
// parameter name the face-effects library takes), the slider's range and the scale the
// renderer divides by. Everything else names a level by the enum.
#include <array>

enum class BeautyLevel : int { Whitening = 0, Smoothing = 1, CheekThinning = 2, EyeEnlarging = 3 };

struct BeautyLevelKey {
    BeautyLevel level;
    const char *key;
    int maximum; // the slider's upper end; the lower end is 0
};

namespace beautylevels {

constexpr int kCount = 4;
// A stored level of 100 is the library's 1.0.
constexpr double kScale = 100.0;

constexpr std::array<BeautyLevelKey, kCount> kKeys = {{
    {BeautyLevel::Whitening, "color_level", 100},
    {BeautyLevel::Smoothing, "blur_level", 500},
    {BeautyLevel::CheekThinning, "cheek_thinning", 100},
    {BeautyLevel::EyeEnlarging, "eye_enlarging", 100},
}};

constexpr const BeautyLevelKey &keyOf(BeautyLevel level) {
    return kKeys[static_cast<int>(level)];
}

} // namespace beautylevels
