#include "FormantVoice.h"

#include <algorithm>

namespace sounds {

namespace {
constexpr double kPulseLevel = 23.0;
constexpr double kVoicedPresence = 1.2;
constexpr double kSlopeGain = kRate / (2 * kPi * 800);
constexpr double kBreathPresence = 0.02;
} // namespace

Vowel vowel(char name) {
    switch (name) {
    case 'e':
        return {{530, 1840, 2480, 3500}, {70, 100, 130, 160}};
    case 'i':
        return {{290, 2250, 3000, 3700}, {60, 100, 140, 170}};
    case 'o':
        return {{570, 860, 2410, 3300}, {80, 90, 120, 150}};
    case 'u':
        return {{320, 800, 2240, 3300}, {70, 90, 130, 160}};
    case 'm':
        return {{260, 1150, 2300, 3300}, {90, 350, 400, 450}};
    default:
        return {{730, 1090, 2440, 3400}, {90, 100, 130, 160}};
    }
}

Vowel blend(const Vowel &from, const Vowel &to, double amount) {
    amount = std::clamp(amount, 0.0, 1.0);
    Vowel v{};
    for (int k = 0; k < 4; ++k) {
        v.frequency[k] = from.frequency[k] + (to.frequency[k] - from.frequency[k]) * amount;
        v.bandwidth[k] = from.bandwidth[k] + (to.bandwidth[k] - from.bandwidth[k]) * amount;
    }
    return v;
}

Vowel scaled(const Vowel &base, double factor) {
    Vowel v = base;
    for (double &f : v.frequency)
        f *= factor;
    return v;
}

Mono FormantVoice::render(double seconds, const std::function<VoiceFrame(double)> &control) {
    const int n = samplesOf(seconds);
    Mono out(n, 0.f);
    Resonator glottis, formants[4], fifth;
    Biquad presenceLow(Biquad::HighPass, 3200, 0.7), presenceHigh(Biquad::LowPass, 8000, 0.7);
    double glottalGain = 1;
    Biquad breathTone(Biquad::HighPass, 400, 0.7);
    double phase = 0;
    double pitchWobble = 1, pulseLevel = 1;
    double carry = 0; // part of the last pulse that falls on the next sample
    double previous = 0, previousFlow = 0;
    VoiceFrame frame;
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        // Control changes slowly; reading it every 32 samples is plenty.
        if (i % 32 == 0) {
            frame = control(t);
            const double glottalWidth = std::max(40.0, frame.pitch * 0.6 * frame.effort);
            glottis.set(0, glottalWidth);
            // The resonator has unit gain at DC, so a wider one gives a shorter, weaker pulse;
            // this keeps the pulse height (and so loudness against breath) independent of effort.
            glottalGain = kPulseLevel / (1 - std::exp(-kPi * glottalWidth / kRate));
            for (int k = 0; k < 4; ++k)
                formants[k].set(frame.vowel.frequency[k], frame.vowel.bandwidth[k]);
            // A fixed fifth formant stands in for the ones above it, which keep a real voice
            // from sounding muffled; it follows the vocal-tract length through F4.
            fifth.set(frame.vowel.frequency[3] * 1.32, 300);
        }
        double excitation = carry;
        carry = 0;
        double openPhase = 0.4;
        if (frame.voicing > 0) {
            const double increment = frame.pitch * pitchWobble / kRate;
            phase += increment;
            if (phase >= 1) {
                phase -= 1;
                // Place the pulse between two samples in proportion, so pitch glides are smooth.
                const double late = phase / increment;
                excitation += frame.voicing * pulseLevel * (1 - late);
                carry = frame.voicing * pulseLevel * late;
                pitchWobble = 1 + m_jitter * m_rng.gauss();
                pulseLevel = 1 + m_shimmer * m_rng.gauss();
            }
            openPhase = phase < 0.5 ? 1.0 : 0.35;
        }
        const double flow = glottis.process(excitation * glottalGain);
        double voiced = flow;
        // Raised effort closes the glottis faster, which flattens the source spectrum: blend in
        // its slope (+6 dB per octave above about 800 Hz) as effort grows past normal.
        const double slope = (flow - previousFlow) * kSlopeGain;
        previousFlow = flow;
        voiced += std::clamp((frame.effort - 1) / 2.5, 0.0, 0.8) * slope;
        // Breath rides on the glottal cycle while voicing, steady when whispering.
        const double noise = breathTone.process(m_rng.gauss()) * frame.breath *
                             (frame.voicing > 0 ? openPhase : 1.0);
        double x = voiced + noise * 0.35;
        for (Resonator &formant : formants)
            x = formant.process(x);
        x = fifth.process(x);
        // Resonators in cascade fall off steeply above the last one, which makes a voice sound
        // muffled at this sample rate; a little of the source itself above 3 kHz restores the
        // presence and the hiss of the breath at the teeth.
        x += presenceHigh.process(
            presenceLow.process(flow * kVoicedPresence + noise * kBreathPresence));
        // Lip radiation: a first difference lifts the top of the spectrum as an open mouth does.
        out[i] = static_cast<float>(x - previous);
        previous = x;
    }
    float peak = 0;
    for (float s : out)
        peak = std::max(peak, std::abs(s));
    if (peak > 0)
        for (float &s : out)
            s /= peak;
    return out;
}

} // namespace sounds
