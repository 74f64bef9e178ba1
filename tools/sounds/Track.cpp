/*
 * Builds a stereo sound in two float buffers of equal length and writes it out as 16-bit PCM.
 * Signals are summed in at their time and pan, then reverb, filter, fade and levelling rewrite the
 * same buffers in place, so each step works on what the one before it left. Levelling holds its
 * peak only if nothing louder is added afterwards. The reverb feeds one mono sum through two
 * differently tuned rooms and adds their outputs to the dry sound.
 */
#include "Track.h"

#include <algorithm>
#include <cstdio>

namespace sounds {

namespace {

// Freeverb's tunings at 44.1 kHz: eight parallel damped combs, four series all-passes.
constexpr int kCombs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int kAllPasses[4] = {556, 441, 341, 225};
// In samples: the second room's first comb is 1116 + 23 = 1139 long, so its echoes fall at other
// times than the first room's.
constexpr int kSpread = 23;

class Comb {
public:
    explicit Comb(int length) : m_buffer(length, 0.f) {}
    // The slot at m_index was written one buffer length ago, so it is read before being
    // overwritten. m_store is a one-pole low-pass inside the loop: the higher damp is, the faster
    // high tones die away. The echoes fade only while feedback stays below 1.
    float process(float x, float feedback, float damp) {
        const float out = m_buffer[m_index];
        m_store = out * (1 - damp) + m_store * damp;
        m_buffer[m_index] = x + m_store * feedback;
        m_index = (m_index + 1) % static_cast<int>(m_buffer.size());
        return out;
    }

private:
    std::vector<float> m_buffer;
    float m_store = 0;
    int m_index = 0;
};

class AllPass {
public:
    explicit AllPass(int length) : m_buffer(length, 0.f) {}
    // Subtracting the input from the delayed sample thickens the echoes while a steady level
    // passes at gain 1.
    float process(float x) {
        const float delayed = m_buffer[m_index];
        m_buffer[m_index] = x + delayed * 0.5f;
        m_index = (m_index + 1) % static_cast<int>(m_buffer.size());
        return delayed - x;
    }

private:
    std::vector<float> m_buffer;
    int m_index = 0;
};

// One channel of the room; the right channel uses slightly longer lines for width.
std::vector<float> room(const std::vector<float> &input, int spread, float feedback, float damp) {
    std::vector<Comb> combs;
    std::vector<AllPass> allPasses;
    for (int length : kCombs)
        combs.emplace_back(length + spread);
    for (int length : kAllPasses)
        allPasses.emplace_back(length + spread);
    std::vector<float> out(input.size());
    for (size_t i = 0; i < input.size(); ++i) {
        // Eight resonating combs add up, so the input is scaled down first. With feedback 0.84 a
        // steady input grows 1 / 0.16 = 6.25 times in each comb, 50 times in all, and 0.015 brings
        // that to 0.75.
        const float x = input[i] * 0.015f;
        float sum = 0;
        for (Comb &comb : combs)
            sum += comb.process(x, feedback, damp);
        for (AllPass &allPass : allPasses)
            sum = allPass.process(sum);
        out[i] = sum;
    }
    return out;
}

// Shifting out the low byte first makes the file independent of the machine's byte order: 300 in
// four bytes becomes 2C 01 00 00.
void writeLe(std::FILE *file, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        std::fputc(static_cast<int>((value >> (8 * i)) & 0xFF), file);
}

} // namespace

Track::Track(double seconds) : m_left(samplesOf(seconds), 0.f), m_right(samplesOf(seconds), 0.f) {}

void Track::add(const Mono &signal, double start, double gain, double pan) {
    const int offset = samplesOf(start);
    // Maps pan -1..1 to an angle of 0..90 degrees. The factor sqrt(2) makes the centre play at
    // exactly gain on both sides, while hard left gives 1.41 times gain on the left and nothing on
    // the right.
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1) * kPi / 4;
    const float left = static_cast<float>(gain * std::cos(angle) * std::sqrt(2.0));
    const float right = static_cast<float>(gain * std::sin(angle) * std::sqrt(2.0));
    for (size_t i = 0; i < signal.size(); ++i) {
        // Whatever falls before time zero or past the end is dropped, because the track never
        // grows.
        const long at = offset + static_cast<long>(i);
        if (at < 0)
            continue;
        if (at >= size())
            break;
        m_left[at] += signal[i] * left;
        m_right[at] += signal[i] * right;
    }
}

void Track::mix(const Track &other, double gain) {
    const int n = std::min(size(), other.size());
    for (int i = 0; i < n; ++i) {
        m_left[i] += static_cast<float>(other.m_left[i] * gain);
        m_right[i] += static_cast<float>(other.m_right[i] * gain);
    }
}

void Track::reverb(double roomSize, double damping, double wet, double width, double preDelay) {
    // Room sizes 0..1 give a feedback of 0.7..0.98, which stays below 1 so that the tail dies out.
    const float feedback = static_cast<float>(roomSize * 0.28 + 0.7);
    const float damp = static_cast<float>(damping * 0.4);
    const int delay = samplesOf(preDelay);
    std::vector<float> mono(m_left.size(), 0.f);
    for (size_t i = 0; i + delay < mono.size(); ++i)
        mono[i + delay] = (m_left[i] + m_right[i]) * 0.5f;
    const std::vector<float> a = room(mono, 0, feedback, damp);
    const std::vector<float> b = room(mono, kSpread, feedback, damp);
    // At width 1 each side hears only its own room; at width 0 both sides get half of each, which
    // makes the tail mono.
    const float wet1 = static_cast<float>(wet * (width / 2 + 0.5));
    const float wet2 = static_cast<float>(wet * ((1 - width) / 2));
    for (size_t i = 0; i < m_left.size(); ++i) {
        m_left[i] += a[i] * wet1 + b[i] * wet2;
        m_right[i] += b[i] * wet1 + a[i] * wet2;
    }
}

void Track::highPass(double frequency) {
    for (std::vector<float> *channel : {&m_left, &m_right}) {
        // A filter remembers earlier samples, so each channel starts with its own.
        Biquad filter(Biquad::HighPass, frequency, 0.707);
        for (float &sample : *channel)
            sample = static_cast<float>(filter.process(sample));
    }
}

void Track::fadeOut(double length) {
    const int n = samplesOf(length);
    for (int i = 0; i < n && i < size(); ++i) {
        // Counts back from the end: the last sample gets 0, the one n / 2 before it 0.5, and the
        // gain nears 1 where the fade begins.
        const double g = 0.5 - 0.5 * std::cos(kPi * i / n);
        m_left[size() - 1 - i] *= static_cast<float>(g);
        m_right[size() - 1 - i] *= static_cast<float>(g);
    }
}

void Track::normalize(double peak) {
    float loudest = 0;
    for (size_t i = 0; i < m_left.size(); ++i)
        loudest = std::max({loudest, std::abs(m_left[i]), std::abs(m_right[i])});
    // A silent track has no peak to scale and would divide by zero.
    if (loudest <= 0)
        return;
    const float gain = static_cast<float>(peak / loudest);
    for (size_t i = 0; i < m_left.size(); ++i) {
        m_left[i] *= gain;
        m_right[i] *= gain;
    }
}

bool Track::writeWav(const std::string &path) const {
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const uint32_t dataBytes = static_cast<uint32_t>(m_left.size() * 2 * 2);
    std::fputs("RIFF", file);
    // The size excludes the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the data
    // chunk's header make 36.
    writeLe(file, 36 + dataBytes, 4);
    std::fputs("WAVEfmt ", file);
    writeLe(file, 16, 4);
    writeLe(file, 1, 2); // PCM
    // Two channels of 2 bytes make a 4-byte frame; the byte rate, block size and dataBytes all
    // depend on that.
    writeLe(file, 2, 2);
    writeLe(file, static_cast<uint32_t>(kRate), 4);
    writeLe(file, static_cast<uint32_t>(kRate) * 4, 4);
    writeLe(file, 4, 2);
    writeLe(file, 16, 2);
    std::fputs("data", file);
    writeLe(file, dataBytes, 4);
    // Triangular dither keeps quiet reverb tails from turning into grit at 16 bits.
    Rng dither(7);
    for (size_t i = 0; i < m_left.size(); ++i) {
        for (float sample : {m_left[i], m_right[i]}) {
            // Dither or a peak above 1 can leave the 16-bit range, and without the clamp the cast
            // would wrap a loud sample to the opposite sign.
            const double noisy = sample * 32767.0 + dither.uniform() - dither.uniform();
            const long value = std::clamp(std::lround(noisy), -32768L, 32767L);
            writeLe(file, static_cast<uint32_t>(static_cast<uint16_t>(value)), 2);
        }
    }
    return std::fclose(file) == 0;
}

} // namespace sounds
