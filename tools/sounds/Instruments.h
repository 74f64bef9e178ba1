#pragma once
// Instruments and noises the recipes are built from. Each returns a mono signal; levels are
// roughly at full scale so the recipes set balance with their gains.
#include "Dsp.h"

#include <functional>

namespace sounds {

using Curve = std::function<double(double t)>;

// Harmonic tone with a moving low-pass brightness: brass, reeds, slide whistles.
// partialTilt: harmonic n has level n^-partialTilt before the brightness filter; oddOnly gives
// a hollow, clarinet-like spectrum.
Mono harmonicTone(double seconds, const Curve &pitch, const Curve &level, const Curve &brightness,
                  double partialTilt = 1.0, bool oddOnly = false);

// A brass note: pitch scoop into the note, bright "blat" on the attack, delayed vibrato.
Mono brassNote(double frequency, double seconds, double loudness, uint64_t seed);

// Plucked string (Karplus-Strong with a fractional delay); brightness 0..1.
Mono pluck(double frequency, double seconds, double brightness, uint64_t seed);

// Struck bar: marimba (soft=true) or glockenspiel partials with their own decays.
Mono mallet(double frequency, double seconds, bool soft);

// Tuned kettle drum head, struck once.
Mono timpani(double frequency, double seconds, double strength, uint64_t seed);

// Crash cymbal: dense inharmonic shimmer over bright noise.
Mono cymbal(double seconds, uint64_t seed);

// One hand clap (a few skin contacts a millisecond apart plus the cupped-hand resonance).
Mono handClap(double centre, uint64_t seed);

// Applause of many people; level(t) shapes the crowd's enthusiasm.
Mono applause(double seconds, int people, const Curve &level, uint64_t seed);

// Whistled tone (lips or fingers): pure tone with breath around it.
Mono whistle(double seconds, const Curve &pitch, const Curve &level, uint64_t seed);

// Filtered noise with a moving band: whooshes, shakers, breaths.
Mono noiseBand(double seconds, const Curve &centre, double q, const Curve &level, uint64_t seed);

// Soft kick drum.
Mono kick(double seconds);

} // namespace sounds
