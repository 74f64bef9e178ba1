// Music cues: the show-opening fanfare and the cheerful jingle.
#include "Instruments.h"
#include "SoundRecipes.h"

namespace sounds {

namespace {

// A brass player doubled by a second one a few cents away, spread across the stage.
void ensembleNote(Track &track, double note, double start, double length, double loudness,
                  double pan, uint64_t seed) {
    const double f = noteHz(note);
    track.add(brassNote(f * 0.9985, length, loudness, seed), start, 0.5, pan - 0.15);
    track.add(brassNote(f * 1.0015, length, loudness, seed + 7), start + 0.008, 0.5, pan + 0.15);
}

} // namespace

// 8 前奏: an opening fanfare in C. A timpani roll on G swells under a trumpet pickup
// (three quick G-over-E notes), then the brass lands on a C major chord: trumpets climb
// C-E-G and hold the G, horns and trombones hold C-E-G below, with timpani strokes and a
// cymbal crash where the high G arrives. Concert-hall reverb.
Track fanfare() {
    const double seconds = 3.0;
    Track track(seconds);
    for (int k = 0; k < 14; ++k) {
        const double t = k * 0.031;
        track.add(timpani(noteHz(43), 0.5, 0.15 + 0.04 * k, 800 + k), t, 0.5, k % 2 ? 0.1 : -0.1);
    }
    for (int k = 0; k < 3; ++k) {
        ensembleNote(track, 67, 0.12 + 0.1 * k, 0.085, 0.65, 0.25, 810 + k);
        ensembleNote(track, 64, 0.12 + 0.1 * k, 0.085, 0.55, 0.1, 820 + k);
    }
    // Trumpet line.
    ensembleNote(track, 72, 0.45, 0.36, 0.8, 0.3, 830);
    ensembleNote(track, 76, 0.83, 0.2, 0.8, 0.3, 831);
    ensembleNote(track, 79, 1.05, 1.45, 0.95, 0.3, 832);
    // Horns and trombones under it, re-struck with the crash.
    const double chord[4] = {48, 55, 60, 64};
    const double pans[4] = {-0.5, -0.35, -0.2, 0.0};
    for (int k = 0; k < 4; ++k) {
        ensembleNote(track, chord[k], 0.45, 0.58, 0.6, pans[k], 840 + k);
        ensembleNote(track, chord[k], 1.05, 1.45, 0.75, pans[k], 850 + k);
    }
    track.add(timpani(noteHz(48), 1.0, 1.0, 860), 0.45, 0.8, 0);
    track.add(timpani(noteHz(43), 0.8, 0.8, 861), 0.83, 0.6, 0);
    track.add(timpani(noteHz(48), 1.6, 1.0, 862), 1.05, 0.9, 0);
    track.add(cymbal(1.9, 863), 1.05, 0.35, 0.35);
    track.highPass(35);
    track.reverb(0.8, 0.45, 0.3, 1.0, 0.02);
    track.normalize(0.89);
    track.fadeOut(0.35);
    return track;
}

// 9 欢快: a bouncy three-and-a-bit-bar jingle in C at 140 beats a minute. Marimba melody
// with a glockenspiel an octave above, a strummed ukulele (re-entrant G-C-E-A voicings,
// island strum), plucked bass on root and fifth, a soft kick, hand claps on two and four, a
// shaker on the eighths, and a final C chord with a rising sparkle.
Track cheerfulTune() {
    const double seconds = 6.0;
    const double eighth = 60.0 / 140 / 2;
    Track track(seconds);
    Rng rng(901);
    auto at = [&](double step) { return 0.05 + step * eighth + 0.004 * rng.gauss(); };

    struct Note {
        int step;
        double note, eighths;
    };
    const Note melody[] = {{0, 72, 1},  {2, 76, 1},  {3, 79, 1},  {4, 81, 1},  {5, 79, 1},
                           {6, 76, 1},  {7, 72, 1},  {8, 77, 1},  {9, 81, 1},  {10, 84, 1},
                           {11, 81, 1}, {12, 79, 1}, {13, 83, 1}, {14, 86, 1}, {15, 83, 1},
                           {16, 81, 1}, {17, 84, 1}, {18, 81, 1}, {19, 77, 1}, {20, 79, 1},
                           {21, 77, 1}, {22, 76, 1}, {23, 74, 1}, {24, 72, 5}};
    for (const Note &m : melody) {
        const double start = at(m.step);
        const double length = std::max(0.35, m.eighths * eighth + 0.2);
        track.add(mallet(noteHz(m.note), length, true), start, 0.55, 0.15);
        track.add(mallet(noteHz(m.note + 12), length, false), start, 0.1, 0.35);
    }

    // Chord per half bar: C C | F G | F G7 | C.
    const double chords[7][4] = {{67, 60, 64, 72}, {67, 60, 64, 72}, {69, 60, 65, 69},
                                 {67, 62, 67, 71}, {69, 60, 65, 69}, {67, 62, 65, 71},
                                 {67, 60, 64, 72}};
    const double roots[7] = {36, 36, 41, 43, 41, 43, 36};
    // Island strum over a half bar: down, -, down, up.
    const struct {
        int step;
        bool down;
        double level;
    } strum[] = {{0, true, 1.0}, {2, true, 0.8}, {3, false, 0.6}};
    for (int half = 0; half < 7; ++half) {
        const bool last = half == 6;
        const int base = half * 4;
        for (const auto &s : strum) {
            if (last && s.step > 0)
                break;
            const double start = at(base + s.step);
            const double ring = last ? 0.95 : (s.step == 0 ? 2 : 1) * eighth + 0.05;
            for (int string = 0; string < 4; ++string) {
                const int order = s.down ? string : 3 - string;
                track.add(pluck(noteHz(chords[half][string]), ring, 0.55, 910 + base * 8 + string),
                          start + order * 0.011, 0.16 * s.level, -0.35);
            }
        }
        const double bassLength = last ? 0.95 : eighth * 2;
        track.add(pluck(noteHz(roots[half]), bassLength, 0.3, 930 + half), at(base), 0.55, 0);
        if (!last)
            track.add(pluck(noteHz(roots[half] + 7), bassLength, 0.3, 940 + half), at(base + 2),
                      0.45, 0);
        track.add(kick(0.3), at(base), 0.45, 0);
        if (!last)
            track.add(handClap(1300, 950 + half), at(base + 2), 0.22, 0.2);
    }
    for (int step = 0; step < 24; ++step) {
        const double accent = step % 2 ? 1.0 : 0.55;
        track.add(noiseBand(
                      0.07, [](double) { return 7500; }, 1.2,
                      [](double t) { return rise(t, 0.008) * decay(t, 0.02); }, 960 + step),
                  at(step), 0.07 * accent, 0.45);
    }
    const double sparkle[4] = {84, 88, 91, 96};
    for (int k = 0; k < 4; ++k)
        track.add(mallet(noteHz(sparkle[k]), 0.7, false), at(24) + 0.06 * k, 0.12, 0.4 - 0.25 * k);
    track.highPass(35);
    track.reverb(0.5, 0.5, 0.16);
    track.normalize(0.89);
    track.fadeOut(0.5);
    return track;
}

} // namespace sounds
