#include "BeautyBundle.h"

#include "BundleFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Skin tones of every complexion fall in a narrow, tilted ellipse of the Cb-Cr plane; the
// likelihood is flat inside it and fades over about one more radius.
unsigned char skinLikelihood(float cb, float cr) {
    const float u = cb - 109.0f, v = cr - 152.0f;
    const float angle = -0.45f; // the cluster leans: redder skin is also less blue
    const float a = u * std::cos(angle) - v * std::sin(angle);
    const float b = u * std::sin(angle) + v * std::cos(angle);
    const float d2 = (a / 15.0f) * (a / 15.0f) + (b / 11.0f) * (b / 11.0f);
    const float w = std::clamp(1.6f - 0.6f * d2, 0.0f, 1.0f);
    return static_cast<unsigned char>(std::lround(255.0f * w));
}

} // namespace

int writeBeautyBundle(const std::string &outPath) {
    std::vector<unsigned char> skin(64 * 64);
    for (int cr = 0; cr < 64; ++cr) {
        for (int cb = 0; cb < 64; ++cb)
            skin[cr * 64 + cb] = skinLikelihood(cb * 4 + 1.5f, cr * 4 + 1.5f);
    }
    nama::BundleWriter writer;
    writer.add("manifest", std::string("kind beauty\n"
                                       "whiten strength=2.0 background=0.3\n"
                                       "rosy strength=0.35\n"
                                       "smooth radius=0.12 edge=0.15 amount=0.96\n"
                                       "warp eye=0.3 cheek=0.09\n"));
    writer.add("skin", skin.data(), skin.size());
    return writeBundleFile(writer, outPath);
}
