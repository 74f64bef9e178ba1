#pragma once
// A human voice made the way speech synthesizers of the Klatt family make it: a glottal pulse
// train with jitter and shimmer plus breath noise, shaped by four formant resonators in
// cascade, then lip radiation. Each frame of control says pitch, voicing, breath, effort and
// vowel, so laughs, shouts, boos and "mwah"s are all this one model driven differently.
#include "Dsp.h"

#include <functional>

namespace sounds {

struct Vowel {
    double frequency[4];
    double bandwidth[4];
};

// 'a' (father), 'e' (bed), 'i' (see), 'o' (law), 'u' (boot), 'm' (closed-lip hum).
Vowel vowel(char name);
Vowel blend(const Vowel &from, const Vowel &to, double amount);
// Shorter vocal tracts (women, children) lift every formant.
Vowel scaled(const Vowel &base, double factor);

struct VoiceFrame {
    double pitch = 120; // Hz
    double voicing = 0; // level of the voiced source
    double breath = 0;  // level of aspiration noise
    double effort = 1;  // 0.5 soft .. 3 shouted: how far up the glottal spectrum reaches
    Vowel vowel = {{730, 1090, 2440, 3400}, {80, 90, 120, 150}};
};

class FormantVoice {
public:
    explicit FormantVoice(uint64_t seed, double jitter = 0.012, double shimmer = 0.08)
        : m_rng(seed), m_jitter(jitter), m_shimmer(shimmer) {}

    // Peak-normalised mono voice of the given length.
    Mono render(double seconds, const std::function<VoiceFrame(double t)> &control);

private:
    Rng m_rng;
    double m_jitter;
    double m_shimmer;
};

} // namespace sounds
