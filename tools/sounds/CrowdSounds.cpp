// Crowd voices: every voice below is a FormantVoice (see FormantVoice.h) driven by syllables
// or shouts; crowds are several such voices with their own pitch, vocal-tract length, timing
// and place between the speakers, then one shared room.
#include "FormantVoice.h"
#include "Instruments.h"
#include "SoundRecipes.h"

#include <algorithm>

namespace sounds {

namespace {

// One "ha" of a laugh (a breath burst, then a breathy vowel on a falling pitch), or the
// gasp between laughs when inhale is set.
struct Syllable {
    double start, length, breathLength, pitchFrom, pitchTo, loud;
    Vowel vowel;
    bool inhale;
};

VoiceFrame syllableFrame(const std::vector<Syllable> &syllables, double t, double effort) {
    VoiceFrame frame;
    frame.effort = effort;
    for (const Syllable &s : syllables) {
        const double u = t - s.start;
        frame.vowel = s.vowel;
        frame.pitch = s.pitchFrom;
        if (u < 0)
            return frame; // silent until this syllable
        if (u >= s.length)
            continue;
        if (s.inhale) {
            frame.breath = s.loud * window(u, 0, s.length, s.length * 0.45);
            return frame;
        }
        frame.pitch = s.pitchFrom + (s.pitchTo - s.pitchFrom) * u / s.length;
        const double v = u - s.breathLength;
        frame.breath = s.loud * rise(u, 0.012) * (v < 0 ? 1.0 : 0.4) * rise(s.length - u, 0.03);
        frame.voicing = s.loud * rise(v, 0.015) * rise(s.length - u, 0.04);
        return frame;
    }
    return frame;
}

// A laugh bout: quick "ha"s that slow down, fall in pitch and fade, then a gasp.
void laughBout(std::vector<Syllable> &out, Rng &rng, double start, int count, double pitch,
               double rate, char vowelA, char vowelB, double tract, double loud) {
    double t = start;
    for (int k = 0; k < count; ++k) {
        const double progress = count > 1 ? k / double(count - 1) : 0;
        const double period = (1 + 0.3 * progress) * rng.range(0.92, 1.08) / rate;
        Syllable s{};
        s.start = t;
        s.length = period * rng.range(0.72, 0.86);
        s.breathLength = s.length * rng.range(0.22, 0.38);
        const double p = pitch * (1.25 - 0.4 * progress) * rng.range(0.95, 1.05);
        s.pitchFrom = p * 1.06;
        s.pitchTo = p * 0.8;
        s.loud = loud * (k == 0 ? 0.8 : 1.0) * (1 - 0.5 * progress) * rng.range(0.85, 1.0);
        s.vowel = scaled(blend(vowel(vowelA), vowel(vowelB), rng.uniform()), tract);
        s.inhale = false;
        out.push_back(s);
        t += period;
    }
    Syllable gasp{};
    gasp.start = t + 0.04;
    gasp.length = rng.range(0.28, 0.4);
    gasp.pitchFrom = gasp.pitchTo = pitch;
    gasp.loud = loud * 0.3;
    gasp.vowel = scaled(blend(vowel('e'), vowel('i'), 0.5), tract);
    gasp.inhale = true;
    out.push_back(gasp);
}

struct Laugher {
    double pitch, rate, tract, pan, gain;
    char vowelA, vowelB;
    std::vector<std::pair<double, int>> bouts; // start, syllables
};

// A held shout ("yeah!", "woo!", "hey!", "oooh~"): the vowel moves from one to another while
// the pitch follows contour(u) with u running 0..1 over the shout.
struct Shout {
    double start, length, pitch, loud, effort, tract, attack;
    char from, to;
    double morph; // seconds from the first vowel to the second
    std::function<double(double)> contour;
};

VoiceFrame shoutFrame(const Shout &s, double t) {
    VoiceFrame frame;
    frame.effort = s.effort;
    const double u = t - s.start;
    const double shape = std::clamp(u / s.length, 0.0, 1.0);
    frame.pitch = s.pitch * s.contour(shape) * (1 + 0.015 * std::sin(2 * kPi * 5.3 * t));
    frame.vowel = scaled(blend(vowel(s.from), vowel(s.to), u / s.morph), s.tract);
    if (u < 0 || u > s.length)
        return frame;
    frame.voicing = s.loud * rise(u, s.attack) * rise(s.length - u, s.length * 0.4);
    frame.breath = frame.voicing * 0.35 + s.loud * 0.5 * window(u, 0, s.attack * 1.5, 0.01);
    return frame;
}

Mono shoutVoice(const Shout &s, double seconds, uint64_t seed) {
    FormantVoice voice(seed, 0.018, 0.1);
    return voice.render(seconds, [&](double t) { return shoutFrame(s, t); });
}

Mono wolfWhistle(uint64_t seed) {
    // "Fweet ... fweeeoo": a quick rise, a breath, then a rise and a long fall.
    auto pitch = [](double t) {
        if (t < 0.28)
            return 1300 + 1500 * rise(t, 0.22);
        if (t < 0.5)
            return 1100 + 1600 * rise(t - 0.4, 0.1);
        return 2700 - 1800 * rise(t - 0.5, 0.55);
    };
    auto level = [](double t) {
        return window(t, 0.0, 0.26, 0.04) +
               window(t, 0.38, 1.05, 0.05) * (1 - 0.4 * rise(t - 0.6, 0.4));
    };
    return whistle(1.1, pitch, level, seed);
}

} // namespace

// 1 笑声: a studio audience laughing. Four main laughers (a woman's "ha ha", a man's low
// "ho ho", a girl's fast "hi hi" giggle, a man's chuckle) each laugh one or two bouts with a gasp
// between; six quieter laughers fill the room behind them. Medium room reverb.
Track laughter() {
    const double seconds = 4.0;
    Track track(seconds);
    Rng rng(101);
    std::vector<Laugher> laughers = {
        {290, 5.0, 1.17, -0.3, 1.0, 'a', 'e', {{0.05, 8}, {2.05, 6}}},
        {150, 4.3, 1.0, 0.35, 0.85, 'a', 'o', {{0.25, 7}, {2.3, 5}}},
        {420, 6.5, 1.25, 0.6, 0.6, 'i', 'e', {{0.55, 10}, {2.7, 5}}},
        {115, 4.0, 0.97, -0.6, 0.6, 'e', 'a', {{0.9, 6}, {2.6, 4}}},
    };
    for (int k = 0; k < 6; ++k) {
        const bool woman = k % 2 == 0;
        Laugher extra{woman ? rng.range(240, 340) : rng.range(110, 170),
                      rng.range(4.2, 6.0),
                      woman ? 1.17 : 1.0,
                      rng.range(-0.9, 0.9),
                      rng.range(0.16, 0.26),
                      "aaeo"[k % 4],
                      "eaoa" [k % 4],
                      {}};
        extra.bouts.push_back({rng.range(0.1, 0.9), 6 + k % 4});
        extra.bouts.push_back({rng.range(2.0, 2.6), 4 + k % 3});
        laughers.push_back(extra);
    }
    for (size_t i = 0; i < laughers.size(); ++i) {
        const Laugher &l = laughers[i];
        std::vector<Syllable> syllables;
        for (const auto &bout : l.bouts)
            laughBout(syllables, rng, bout.first, bout.second, l.pitch, l.rate, l.vowelA, l.vowelB,
                      l.tract, 1.0);
        FormantVoice voice(1000 + i, 0.02, 0.12);
        const Mono sound =
            voice.render(seconds, [&](double t) { return syllableFrame(syllables, t, 1.6); });
        track.add(sound, 0, l.gain, l.pan);
    }
    track.highPass(90);
    track.reverb(0.55, 0.5, 0.22);
    track.normalize(0.89);
    track.fadeOut(0.35);
    return track;
}

// 2 欢呼: a crowd cheering. Twenty shouted voices ("yeah!", "woo!", "hey!", "ah!") with a
// rising-then-falling excited pitch, pressed (bright) voices, staggered starts and a second
// wave; thirty people applauding underneath; two finger whistles. Large room.
Track cheering() {
    const double seconds = 3.0;
    Track track(seconds);
    Rng rng(202);
    const char shapes[4][2] = {{'i', 'a'}, {'u', 'o'}, {'e', 'i'}, {'a', 'a'}};
    for (int k = 0; k < 22; ++k) {
        const bool woman = k % 3 != 0;
        const char *shape = shapes[k % 4];
        Shout s{};
        s.start = k < 14 ? rng.range(0.0, 0.5) : rng.range(1.0, 1.6);
        s.length = rng.range(0.8, 1.7);
        s.pitch = woman ? rng.range(330, 480) : rng.range(190, 290);
        s.loud = 1;
        s.effort = rng.range(2.2, 3.0);
        s.tract = woman ? rng.range(1.12, 1.22) : rng.range(0.98, 1.06);
        s.attack = 0.05;
        s.from = shape[0];
        s.to = shape[1];
        s.morph = rng.range(0.15, 0.3);
        const double bend = rng.range(0.15, 0.35);
        s.contour = [bend](double u) {
            return (1 + bend * std::sin(kPi * std::min(1.0, u * 1.6))) * (1 - 0.2 * u);
        };
        track.add(shoutVoice(s, seconds, 2000 + k), 0, rng.range(0.35, 0.6), rng.range(-0.9, 0.9));
    }
    auto clapping = [](double t) { return rise(t, 0.3) * (1 - 0.5 * rise(t - 1.8, 1.2)); };
    track.add(applause(seconds, 30, clapping, 203), 0, 0.5, -0.25);
    track.add(applause(seconds, 30, clapping, 204), 0, 0.5, 0.25);
    track.add(wolfWhistle(205), 0.35, 0.25, 0.7);
    track.add(whistle(
                  0.9, [](double t) { return 2900 - 300 * rise(t, 0.8); },
                  [](double t) { return window(t, 0, 0.85, 0.05); }, 206),
              1.5, 0.22, -0.6);
    track.highPass(100);
    track.reverb(0.75, 0.45, 0.28);
    track.normalize(0.89);
    track.fadeOut(0.6);
    return track;
}

// 3 起哄: a crowd teasing and jeering. Two waves of a group "ooOOOooh~" (rounded vowels on a
// pitch that climbs then slides down, as crowds tease), a wolf whistle in each wave, a few low
// "boo"s between them, scattered laughs and claps. Large room.
Track jeering() {
    const double seconds = 4.0;
    Track track(seconds);
    Rng rng(303);
    for (int wave = 0; wave < 2; ++wave) {
        const double waveStart = wave == 0 ? 0.1 : 1.95;
        const double waveLength = wave == 0 ? 1.7 : 1.85;
        for (int k = 0; k < 14; ++k) {
            const bool woman = k % 2 == 0;
            Shout s{};
            s.start = waveStart + rng.range(0, 0.15);
            s.length = waveLength * rng.range(0.85, 1.0);
            s.pitch = (woman ? rng.range(250, 320) : rng.range(140, 180)) * (wave ? 1.1 : 1.0);
            s.loud = 1;
            s.effort = rng.range(1.6, 2.2);
            s.tract = woman ? 1.16 : 1.0;
            s.attack = 0.08;
            s.from = 'o';
            s.to = 'u';
            s.morph = s.length;
            const double peak = rng.range(0.5, 0.7);
            s.contour = [peak](double u) {
                return u < 0.55 ? 1 + peak * rise(u, 0.55)
                                : 1 + peak - (peak + 0.15) * rise(u - 0.55, 0.45);
            };
            track.add(shoutVoice(s, seconds, 3000 + wave * 100 + k), 0, rng.range(0.35, 0.55),
                      rng.range(-0.9, 0.9));
        }
        track.add(wolfWhistle(3500 + wave), waveStart + 0.2, 0.3, wave ? -0.55 : 0.6);
    }
    for (int k = 0; k < 4; ++k) {
        Shout boo{};
        boo.start = rng.range(1.3, 2.2);
        boo.length = rng.range(0.6, 0.9);
        boo.pitch = rng.range(110, 140);
        boo.loud = 1;
        boo.effort = 1.4;
        boo.tract = 0.97;
        boo.attack = 0.02;
        boo.from = 'u';
        boo.to = 'u';
        boo.morph = 1;
        boo.contour = [](double u) { return 1 - 0.12 * u; };
        track.add(shoutVoice(boo, seconds, 3600 + k), 0, 0.3, rng.range(-0.8, 0.8));
    }
    for (int k = 0; k < 3; ++k) {
        std::vector<Syllable> syllables;
        laughBout(syllables, rng, rng.range(0.9, 2.8), 5, k == 1 ? 140 : 300, 5.2, 'a', 'e',
                  k == 1 ? 1.0 : 1.17, 1.0);
        FormantVoice voice(3700 + k, 0.02, 0.12);
        track.add(voice.render(seconds, [&](double t) { return syllableFrame(syllables, t, 1.6); }),
                  0, 0.25, rng.range(-0.8, 0.8));
    }
    track.add(applause(
                  seconds, 8, [](double t) { return window(t, 0.4, 3.6, 0.5); }, 304),
              0, 0.3, 0);
    track.highPass(100);
    track.reverb(0.75, 0.45, 0.28);
    track.normalize(0.89);
    track.fadeOut(0.5);
    return track;
}

} // namespace sounds
