#pragma once
// Small signal-processing parts shared by the sound recipes. Everything is mono float at
// kRate unless a name says otherwise; a fixed seed per recipe keeps every build identical.
#include <cmath>
#include <cstdint>
#include <vector>

namespace sounds {

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

inline int samplesOf(double seconds) {
    return static_cast<int>(std::lround(seconds * kRate));
}

// xorshift64*: fast, deterministic, good enough for noise and humanising.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double uniform() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return ((m_state * 0x2545F4914F6CDD1Dull) >> 11) * (1.0 / 9007199254740992.0);
    }
    double range(double low, double high) { return low + (high - low) * uniform(); }
    double bipolar() { return 2.0 * uniform() - 1.0; }
    // Sum of four uniforms: a cheap bell curve, standard deviation about 1.
    double gauss() { return (uniform() + uniform() + uniform() + uniform() - 2.0) * 1.732; }

private:
    uint64_t m_state;
};

// Two-pole resonator as used in formant synthesizers; frequency and bandwidth may change
// every sample. Unity gain at DC-free centre.
class Resonator {
public:
    void set(double frequency, double bandwidth) {
        const double r = std::exp(-kPi * bandwidth / kRate);
        m_c = -r * r;
        m_b = 2.0 * r * std::cos(2.0 * kPi * frequency / kRate);
        m_a = 1.0 - m_b - m_c;
    }
    double process(double x) {
        const double y = m_a * x + m_b * m_y1 + m_c * m_y2;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }

private:
    double m_a = 1, m_b = 0, m_c = 0, m_y1 = 0, m_y2 = 0;
};

// RBJ biquad (low-pass, high-pass, band-pass with constant peak gain).
class Biquad {
public:
    enum Kind { LowPass, HighPass, BandPass };
    Biquad() = default;
    Biquad(Kind kind, double frequency, double q) { set(kind, frequency, q); }
    void set(Kind kind, double frequency, double q) {
        if (frequency > kRate * 0.45)
            frequency = kRate * 0.45;
        const double w = 2.0 * kPi * frequency / kRate;
        const double alpha = std::sin(w) / (2.0 * q);
        const double cosw = std::cos(w);
        double b0, b1, b2;
        if (kind == LowPass) {
            b0 = (1 - cosw) / 2, b1 = 1 - cosw, b2 = (1 - cosw) / 2;
        } else if (kind == HighPass) {
            b0 = (1 + cosw) / 2, b1 = -(1 + cosw), b2 = (1 + cosw) / 2;
        } else {
            b0 = alpha, b1 = 0, b2 = -alpha;
        }
        const double a0 = 1 + alpha;
        m_b0 = b0 / a0, m_b1 = b1 / a0, m_b2 = b2 / a0;
        m_a1 = -2 * cosw / a0, m_a2 = (1 - alpha) / a0;
    }
    double process(double x) {
        const double y = m_b0 * x + m_z1;
        m_z1 = m_b1 * x - m_a1 * y + m_z2;
        m_z2 = m_b2 * x - m_a2 * y;
        return y;
    }

private:
    double m_b0 = 1, m_b1 = 0, m_b2 = 0, m_a1 = 0, m_a2 = 0, m_z1 = 0, m_z2 = 0;
};

// Attack-decay shapes used everywhere.
inline double rise(double t, double length) {
    if (t <= 0)
        return 0;
    return t >= length ? 1.0 : 0.5 - 0.5 * std::cos(kPi * t / length);
}
inline double decay(double t, double tau) {
    return t < 0 ? 0 : std::exp(-t / tau);
}
// 1 inside [start, end] with raised-cosine edges of the given length.
inline double window(double t, double start, double end, double edge) {
    return rise(t - start, edge) * rise(end - t, edge);
}

inline double semitones(double steps) {
    return std::pow(2.0, steps / 12.0);
}
// MIDI note number to hertz.
inline double noteHz(double note) {
    return 440.0 * semitones(note - 69.0);
}

using Mono = std::vector<float>;

} // namespace sounds
