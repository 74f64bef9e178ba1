#pragma once
// Settings of the retouching: tuning read from the beauty bundle, and the levels an
// application sets per frame.
#include "Manifest.h"

namespace nama {

struct BeautyTuning {
    float whitenStrength = 2.0f;   // curve log(1 + s x) / log(1 + s) at full whitening
    float whitenBackground = 0.3f; // share of the whitening given to colours that are not skin
    float rosyStrength = 0.14f;    // red lift of skin at full rosiness
    float smoothRadius = 0.05f;    // smoothing window, in face scales
    float smoothEdge = 0.09f;      // edge threshold at full smoothing, in 0..1 grey
    float smoothAmount = 0.9f;     // share of the smoothed picture at full smoothing
    float eyeStrength = 0.3f;      // centre shrink of the eye lens at full enlarging
    float cheekStrength = 0.09f;   // jaw pull at full thinning, in face widths

    // Reads the records "whiten", "rosy", "smooth", "warp"; fields that are missing keep
    // their defaults, values out of a sane range make the whole call fail.
    bool read(const Manifest &manifest, std::string &error);
};

struct BeautyLevels {
    float color = 0;       // 0..1
    float red = 0;         // 0..1
    float blur = 0;        // 0..5
    float cheek = 0;       // 0..1
    float eye = 0;         // 0..1
    float shape = 1;       // 0..1
    float filterLevel = 1; // 0..1
};

} // namespace nama
