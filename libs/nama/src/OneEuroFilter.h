#pragma once
// Speed-adaptive low-pass filter (Casiez, Roussel, Vogel 2012) over N values that move
// together. A still signal is smoothed hard; as the filtered speed grows the cut-off rises,
// so a moving face is followed without a visible lag. Time is counted in frames.
#include <cmath>

namespace nama {

struct OneEuroParams {
    float minCutoff = 0.05f;       // cycles per frame when still
    float beta = 1.0f;             // cut-off added per unit of normalised speed
    float derivativeCutoff = 0.2f; // cycles per frame for the speed estimate
};

template <int N> class OneEuroFilter {
public:
    void reset() { m_primed = false; }

    // `speedUnit` turns the speed into the units beta is tuned in (for points: the face
    // scale in pixels, so the filter behaves the same for near and far faces). `minAlpha`
    // keeps a young signal from trailing its first, least sure values for long.
    void apply(float *values, const OneEuroParams &p, float speedUnit, float minAlpha = 0.0f) {
        if (!m_primed) {
            for (int i = 0; i < N; ++i) {
                m_value[i] = values[i];
                m_speed[i] = 0.0f;
            }
            m_primed = true;
            return;
        }
        const float ad = alpha(p.derivativeCutoff);
        float speed2 = 0.0f;
        for (int i = 0; i < N; ++i) {
            m_speed[i] += ad * ((values[i] - m_value[i]) - m_speed[i]);
            speed2 += m_speed[i] * m_speed[i];
        }
        const float speed = std::sqrt(speed2) / (speedUnit > 1e-6f ? speedUnit : 1e-6f);
        const float a = std::fmax(alpha(p.minCutoff + p.beta * speed), minAlpha);
        for (int i = 0; i < N; ++i) {
            m_value[i] += a * (values[i] - m_value[i]);
            values[i] = m_value[i];
        }
    }

private:
    static float alpha(float cutoff) {
        const float tau = 1.0f / (6.2831853f * cutoff);
        return 1.0f / (1.0f + tau);
    }
    float m_value[N] = {};
    float m_speed[N] = {};
    bool m_primed = false;
};

} // namespace nama
