/*
 * Synthesizes single notes and noises sample by sample into mono buffers, from summed sines, a
 * recirculating delay line or filtered random noise shaped by time envelopes. Each generator
 * returns a new buffer and keeps no state between calls; the random ones build their own generator
 * from the seed argument. brassNote only prepares curves for harmonicTone, and applause overlays
 * many handClap results. harmonicTone, brassNote, timpani and kick keep the level their inputs and
 * envelopes give, while the others end by scaling their peak to one, so callers must set loudness
 * afterwards.
 */
#include "Instruments.h"

#include <algorithm>

namespace sounds {

namespace {
void normalise(Mono &signal) {
    float peak = 0;
    for (float s : signal)
        peak = std::max(peak, std::abs(s));
    // An empty or silent signal has a peak of zero and is left alone, since dividing by it would
    // turn the samples into NaN.
    if (peak > 0)
        for (float &s : signal)
            s /= peak;
}
} // namespace

Mono harmonicTone(double seconds, const Curve &pitch, const Curve &level, const Curve &brightness,
                  double partialTilt, bool oddOnly) {
    const int n = samplesOf(seconds);
    Mono out(n, 0.f);
    constexpr int kMaxPartials = 40;
    double gains[kMaxPartials] = {};
    double phase = 0, f = 100, amp = 0;
    int partials = 1;
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        // Level every sample (a stepped envelope clicks); pitch and colour every 8 samples.
        amp = level(t);
        // The first sample also passes this test, so the starting values of f and partials are
        // replaced before any sound is made.
        if (i % 8 == 0) {
            f = pitch(t);
            const double cutoff = brightness(t);
            // Keeps harmonics below 0.45 of the sample rate so that none folds back as a false
            // tone. At 48000 Hz, a 1000 Hz pitch would give 21600 / 1000, cut to 21 partials. The
            // pitch must be above zero because it divides here.
            partials = std::min(kMaxPartials, static_cast<int>(kRate * 0.45 / f));
            for (int k = 1; k <= partials; ++k) {
                // Harmonic frequency relative to the cutoff. At x = 1 the filter term is 1 /
                // sqrt(2), about 0.71; an octave higher, x = 2 gives 1 / sqrt(17), about 0.24.
                const double x = k * f / cutoff;
                const bool silent = oddOnly && k % 2 == 0;
                gains[k - 1] =
                    silent ? 0 : std::pow(k, -partialTilt) / std::sqrt(1 + x * x * x * x);
            }
        }
        // Adding up the phase keeps the wave continuous when the pitch moves. Dropping a whole
        // cycle below changes no partial, because k is an integer.
        phase += f / kRate;
        if (phase > 1)
            phase -= 1;
        // The skip comes after the phase update, so the tone keeps its place through silence; the
        // sample stays at the zero it was filled with.
        if (amp <= 0)
            continue;
        double sum = 0;
        for (int k = 1; k <= partials; ++k)
            if (gains[k - 1] > 1e-4)
                sum += gains[k - 1] * std::sin(2 * kPi * k * phase);
        out[i] = static_cast<float>(sum * amp);
    }
    return out;
}

Mono brassNote(double frequency, double seconds, double loudness, uint64_t seed) {
    Rng rng(seed);
    const double drift = 1 + 0.003 * rng.bipolar();
    const double vibratoRate = rng.range(5.0, 6.0);
    // Short notes get a proportionally shorter release so it can't swallow them: 0.085 s gives
    // 0.0255 s, and the 0.12 s cap applies from 0.4 s upwards.
    const double release = std::min(0.12, seconds * 0.3);
    auto pitch = [=](double t) {
        const double scoop = 1 - 0.03 * decay(t, 0.03);
        const double vibrato =
            1 + 0.006 * rise(t - 0.35, 0.3) * std::sin(2 * kPi * vibratoRate * t);
        return frequency * drift * scoop * vibrato;
    };
    auto level = [=](double t) {
        return loudness * rise(t, 0.025) * (0.85 + 0.15 * decay(t, 0.08)) *
               rise(seconds - t, release);
    };
    // The lip buzz is brightest on the attack, and louder notes are brighter.
    auto bright = [=](double t) {
        // The cutoff follows the note, so the timbre holds across the range. Loudness 0.8 puts it
        // at 2.5 + 3.2 = 5.7 times the frequency before the attack boost.
        return frequency * (2.5 + 4.0 * loudness) * (1 + 0.8 * decay(t, 0.06));
    };
    return harmonicTone(seconds, pitch, level, bright, 0.7);
}

Mono pluck(double frequency, double seconds, double brightness, uint64_t seed) {
    Rng rng(seed);
    const int n = samplesOf(seconds);
    const double period = kRate / frequency;
    // The reads reach back whole and whole + 1 samples, so two extra cells keep both clear of the
    // cell about to be written.
    const int length = static_cast<int>(period) + 2;
    std::vector<double> line(length);
    // The pick: noise softened by how bright the string should sound.
    double smooth = 0;
    for (double &v : line) {
        // One-pole low-pass: brightness 1 gives a factor of 1 and leaves the noise raw, while 0
        // moves only a fifth of the way to each new value.
        smooth += (rng.bipolar() - smooth) * (0.2 + 0.8 * brightness);
        v = smooth;
    }
    const double fraction = period - std::floor(period);
    const int whole = static_cast<int>(std::floor(period));
    // Loss per round trip so a string rings for a time that suits its pitch.
    const double ring = std::pow(0.001, 1.0 / (frequency * (0.6 + 2.5 * brightness)));
    Mono out(n, 0.f);
    int write = 0;
    double last = 0;
    for (int i = 0; i < n; ++i) {
        // Adding length before the remainder keeps the index from going negative when write is
        // smaller than whole.
        const int read1 = (write - whole + length) % length;
        const int read2 = (read1 - 1 + length) % length;
        // Interpolates so the string isn't tuned to whole samples only. A period of 100.25 mixes
        // 0.75 of the sample 100 back with 0.25 of the one 101 back.
        const double delayed = line[read1] * (1 - fraction) + line[read2] * fraction;
        // Averaging neighbours dulls the high partials a little more on each pass. The ring factor
        // alone brings the level to a thousandth after 0.6 + 2.5 * brightness seconds, for example
        // 1.975 s at 0.55.
        const double filtered = 0.5 * (delayed + last) * ring;
        last = delayed;
        line[write] = filtered;
        write = (write + 1) % length;
        // The closing fade touches only the output, not the circulating string.
        out[i] = static_cast<float>(delayed * rise(seconds - i / kRate, 0.03));
    }
    normalise(out);
    return out;
}

Mono mallet(double frequency, double seconds, bool soft) {
    // Marimba bars are tuned so the first overtone sits two octaves up; glockenspiel bars are not.
    const double ratios[2][4] = {{1, 3.99, 9.1, 15.2}, {1, 2.76, 5.40, 8.93}};
    const double decays[2][4] = {{0.45, 0.12, 0.04, 0.02}, {1.6, 0.5, 0.25, 0.12}};
    const double levels[2][4] = {{1, 0.35, 0.1, 0.04}, {1, 0.45, 0.25, 0.1}};
    const int kind = soft ? 0 : 1;
    const int n = samplesOf(seconds);
    Mono out(n, 0.f);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        double sum = 0;
        for (int k = 0; k < 4; ++k) {
            const double f = frequency * ratios[kind][k];
            // Overtones too high for the sample rate are left out rather than allowed to alias.
            if (f < kRate * 0.45)
                sum += levels[kind][k] * decay(t, decays[kind][k]) * std::sin(2 * kPi * f * t);
        }
        out[i] = static_cast<float>(sum * rise(t, 0.0015) * rise(seconds - t, 0.02));
    }
    normalise(out);
    return out;
}

Mono timpani(double frequency, double seconds, double strength, uint64_t seed) {
    // Membrane modes as a kettle shapes them, nearly harmonic above the principal.
    const double ratios[6] = {1, 1.504, 1.742, 2.0, 2.245, 2.494};
    const double decays[6] = {1.1, 0.7, 0.5, 0.45, 0.3, 0.25};
    const double levels[6] = {1, 0.55, 0.35, 0.3, 0.2, 0.12};
    Rng rng(seed);
    const int n = samplesOf(seconds);
    Mono out(n, 0.f);
    double phases[6] = {};
    Biquad thump(Biquad::LowPass, 300, 0.8);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        // A harder stroke stretches the head and starts the note a little sharp.
        const double bend = 1 + 0.04 * strength * decay(t, 0.05);
        double sum = 0;
        for (int k = 0; k < 6; ++k) {
            // The bend changes over time, so each mode accumulates its own phase; the shared
            // factor keeps their ratios fixed.
            phases[k] += frequency * ratios[k] * bend / kRate;
            sum += levels[k] * decay(t, decays[k]) * std::sin(2 * kPi * phases[k]);
        }
        sum += 1.5 * thump.process(rng.gauss()) * decay(t, 0.015);
        // Strength scales the result and there is no peak scaling, which lets a roll swell:
        // fanfare raises it from 0.15 to 0.67 over 14 strokes.
        out[i] = static_cast<float>(sum * strength * rise(t, 0.002) * rise(seconds - t, 0.05));
    }
    return out;
}

Mono cymbal(double seconds, uint64_t seed) {
    Rng rng(seed);
    constexpr int kModes = 60;
    double freq[kModes], tau[kModes], amp[kModes], phase[kModes];
    for (int k = 0; k < kModes; ++k) {
        // The exponent spreads modes evenly by ratio rather than by hertz: a draw of 0.5 gives
        // 6000 Hz, the middle in octaves.
        freq[k] = 3000 * std::pow(4.0, rng.uniform()); // 3-12 kHz
        tau[k] = rng.range(0.5, 1.6);
        amp[k] = rng.range(0.2, 1.0);
        // Scattered starting phases, in cycles, keep the modes from all starting in step.
        phase[k] = rng.uniform();
    }
    Biquad air(Biquad::HighPass, 5000, 0.7), body(Biquad::BandPass, 3500, 0.8);
    const int n = samplesOf(seconds);
    Mono out(n, 0.f);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        double metal = 0;
        for (int k = 0; k < kModes; ++k)
            metal += amp[k] * decay(t, tau[k]) * std::sin(2 * kPi * (freq[k] * t + phase[k]));
        const double noise = rng.gauss();
        const double hiss =
            air.process(noise) * decay(t, 0.9) + body.process(noise) * decay(t, 0.08);
        out[i] = static_cast<float>((metal * 0.05 + hiss * 0.6) * rise(t, 0.001) *
                                    rise(seconds - t, 0.1));
    }
    normalise(out);
    return out;
}

Mono handClap(double centre, uint64_t seed) {
    Rng rng(seed);
    const int n = samplesOf(0.12);
    Mono out(n, 0.f);
    Biquad cup(Biquad::BandPass, centre, rng.range(1.5, 3.0));
    Biquad skin(Biquad::HighPass, 1800, 0.7);
    // Palms meet in two or three quick contacts before the cupped air snaps.
    double contacts[3] = {0, rng.range(0.0008, 0.002), rng.range(0.002, 0.004)};
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        double envelope = 0;
        for (double c : contacts)
            envelope += rise(t - c, 0.0004) * decay(t - c, 0.004);
        envelope +=
            0.8 * rise(t - contacts[2], 0.0005) * decay(t - contacts[2], rng.range(0.008, 0.014));
        const double noise = rng.gauss();
        out[i] =
            static_cast<float>((cup.process(noise) * 2.2 + skin.process(noise) * 0.5) * envelope);
    }
    normalise(out);
    return out;
}

Mono applause(double seconds, int people, const Curve &level, uint64_t seed) {
    Rng rng(seed);
    Mono out(samplesOf(seconds), 0.f);
    for (int p = 0; p < people; ++p) {
        const double rate = rng.range(3.5, 5.5);
        const double centre = rng.range(800, 2400);
        const double loudness = rng.range(0.4, 1.0);
        // A shared spread of up to 0.25 s plus up to one clap period of this person's own keeps
        // the crowd from starting together.
        double t = rng.range(0, 0.25) + rng.range(0, 1.0) / rate;
        while (t < seconds) {
            // A fresh seed and slightly shifted centre make each clap differ, even from the same
            // pair of hands.
            const Mono clap = handClap(centre * rng.range(0.93, 1.07), rng.uniform() * 1e9);
            const double gain = loudness * level(t) * rng.range(0.7, 1.0);
            const int at = samplesOf(t);
            // A clap that runs past the end of the buffer is cut off there.
            for (size_t i = 0; i < clap.size() && at + i < out.size(); ++i)
                out[at + i] += static_cast<float>(clap[i] * gain);
            // Steps by about one period with some unevenness: at rate 4, a draw of 1 gives 1.08 /
            // 4 = 0.27 s.
            t += (1 + 0.08 * rng.gauss()) / rate;
        }
    }
    normalise(out);
    return out;
}

Mono whistle(double seconds, const Curve &pitch, const Curve &level, uint64_t seed) {
    Rng rng(seed);
    const int n = samplesOf(seconds);
    Mono out(n, 0.f);
    Biquad breath;
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double f = pitch(t) * (1 + 0.004 * std::sin(2 * kPi * 5.5 * t));
        // Retunes the breath band to the moving pitch; the first pass sets the filter before it
        // processes anything.
        if (i % 32 == 0)
            breath.set(Biquad::BandPass, f, 6);
        phase += f / kRate;
        const double tone = std::sin(2 * kPi * phase) + 0.08 * std::sin(4 * kPi * phase);
        out[i] = static_cast<float>((tone + 0.6 * breath.process(rng.gauss())) * level(t));
    }
    normalise(out);
    return out;
}

Mono noiseBand(double seconds, const Curve &centre, double q, const Curve &level, uint64_t seed) {
    Rng rng(seed);
    const int n = samplesOf(seconds);
    Mono out(n, 0.f);
    Biquad band;
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        if (i % 16 == 0)
            band.set(Biquad::BandPass, centre(t), q);
        out[i] = static_cast<float>(band.process(rng.gauss()) * level(t));
    }
    // Because of this scaling, level shapes the sound over time but a constant factor in it has no
    // effect.
    normalise(out);
    return out;
}

Mono kick(double seconds) {
    const int n = samplesOf(seconds);
    Mono out(n, 0.f);
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        // The pitch falls towards 55 Hz, so the phase is summed step by step to follow the sweep.
        phase += (55 + 90 * decay(t, 0.03)) / kRate;
        out[i] = static_cast<float>(std::sin(2 * kPi * phase) * decay(t, 0.18) * rise(t, 0.001));
    }
    return out;
}

} // namespace sounds
