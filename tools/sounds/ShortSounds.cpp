// Short comic effects: a slap, a cartoon boing, the sad-trombone sting and a kiss.
#include "FormantVoice.h"
#include "Instruments.h"
#include "SoundRecipes.h"

namespace sounds {

// 4 耳光: a face slap. A hand whoosh (band noise sweeping up) leads into the impact, which is
// three layers: the skin crack (high-passed noise from a few finger contacts a millisecond
// apart), the cheek's body (mid band noise) and a low thump with a falling pitch. Small room.
Track slap() {
    const double seconds = 1.0;
    const double impact = 0.2;
    Track track(seconds);
    track.add(noiseBand(
                  0.2, [](double t) { return 400 + 2600 * rise(t, 0.2); }, 1.3,
                  [](double t) { return rise(t, 0.17) * rise(0.2 - t, 0.01); }, 401),
              impact - 0.19, 0.2, -0.2);

    Rng rng(402);
    const int n = samplesOf(0.4);
    Mono crack(n), body(n), thump(n);
    Biquad skin(Biquad::HighPass, 1600, 0.7), skinPeak(Biquad::BandPass, 3200, 1.5);
    Biquad flesh(Biquad::BandPass, 650, 1.1);
    const double contacts[4] = {0, 0.0007, 0.0016, 0.0031};
    double phase = 0;
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        double hits = 0;
        for (double c : contacts)
            hits += rise(t - c, 0.0003) * decay(t - c, 0.007);
        const double noise = rng.gauss();
        crack[i] = static_cast<float>((skin.process(noise) + 1.5 * skinPeak.process(noise)) * hits);
        body[i] = static_cast<float>(flesh.process(noise) * rise(t, 0.0008) * decay(t, 0.028));
        phase += (80 + 70 * decay(t, 0.02)) / kRate;
        thump[i] = static_cast<float>(std::sin(2 * kPi * phase) * rise(t, 0.001) * decay(t, 0.05));
    }
    track.add(crack, impact, 1.0, 0.05);
    track.add(body, impact, 2.0, 0.0);
    track.add(thump, impact, 0.35, 0.0);
    track.highPass(45);
    track.reverb(0.3, 0.7, 0.14, 0.8, 0.005);
    track.normalize(0.89);
    track.fadeOut(0.15);
    return track;
}

// 5 搞怪: cartoon mischief. A slide whistle goes up and comes down, a spring "boing" (a buzzy
// tone whose pitch and brightness wobble and settle, like a jaw harp), then a clown horn honks
// twice (a reedy tone bending up into each honk).
Track comicBoing() {
    const double seconds = 3.0;
    Track track(seconds);
    auto slide = [](double t) {
        return t < 0.55 ? 500 * std::pow(3.4, rise(t, 0.55))
                        : 1700 * std::pow(0.27, rise(t - 0.55, 0.5));
    };
    track.add(whistle(
                  1.1, slide, [](double t) { return window(t, 0, 1.06, 0.04); }, 501),
              0.02, 0.5, -0.3);

    const double boingLength = 0.9;
    auto boingPitch = [](double t) {
        return (105 + 60 * rise(t, 0.5)) * (1 + 0.22 * decay(t, 0.3) * std::sin(2 * kPi * 11 * t));
    };
    auto boingLevel = [=](double t) {
        return rise(t, 0.008) * decay(t, 0.32) * rise(boingLength - t, 0.1);
    };
    auto boingBright = [](double t) {
        return 350 + 2600 * decay(t, 0.35) * (0.55 + 0.45 * std::sin(2 * kPi * 11 * t));
    };
    track.add(harmonicTone(boingLength, boingPitch, boingLevel, boingBright, 0.6), 1.15, 0.7, 0.2);

    for (int k = 0; k < 2; ++k) {
        const double length = k == 0 ? 0.2 : 0.28;
        auto pitch = [](double t) {
            return (345 + 45 * rise(t, 0.03)) * (1 + 0.015 * std::sin(2 * kPi * 31 * t));
        };
        auto level = [=](double t) { return rise(t, 0.012) * rise(length - t, 0.05); };
        auto bright = [](double t) { return 1700 + 900 * decay(t, 0.05); };
        track.add(harmonicTone(length, pitch, level, bright, 0.5), 2.18 + k * 0.32, 0.45, 0.4);
    }
    track.highPass(60);
    track.reverb(0.4, 0.4, 0.14);
    track.normalize(0.89);
    track.fadeOut(0.2);
    return track;
}

// 6 汗颜: the awkward "wah, wah, wah, waaah" of a muted trombone. Four notes step down by
// semitones; a plunger mute opens on each note (a low-pass that sweeps up: "wa"), and the last
// note droops, widens its vibrato and closes the mute again.
Track awkwardSting() {
    const double seconds = 2.0;
    Track track(seconds);
    const double notes[4] = {58, 57, 56, 55};
    const double starts[4] = {0.02, 0.34, 0.66, 0.98};
    for (int k = 0; k < 4; ++k) {
        const bool last = k == 3;
        const double length = last ? 0.95 : 0.29;
        const double f = noteHz(notes[k]);
        auto pitch = [=](double t) {
            const double scoop = 1 - 0.025 * decay(t, 0.035);
            const double droop = last ? 1 - 0.03 * rise(t - 0.45, 0.45) : 1;
            const double vibrato =
                last ? 1 + 0.028 * rise(t - 0.2, 0.4) * std::sin(2 * kPi * 5.2 * t) : 1;
            return f * scoop * droop * vibrato;
        };
        auto level = [=](double t) { return rise(t, 0.04) * rise(length - t, last ? 0.35 : 0.06); };
        auto mute = [=](double t) {
            const double open =
                rise(t, last ? 0.18 : 0.12) * (last ? 1 - 0.8 * rise(t - 0.45, 0.45) : 1);
            return f * (1.3 + 5.5 * open);
        };
        track.add(harmonicTone(length, pitch, level, mute, 0.75), starts[k], 0.8, -0.1);
    }
    track.highPass(60);
    track.reverb(0.45, 0.5, 0.18);
    track.normalize(0.89);
    track.fadeOut(0.15);
    return track;
}

// 7 亲嘴: a cartoon kiss, "mm-WAH!". A short closed-lip hum, the lips' smack (two quick
// resonant pops plus a low pop of air), an open breathy "wah" sliding up, and a faint sparkle
// of three high bell notes.
Track kiss() {
    const double seconds = 1.0;
    Track track(seconds);
    const double smackAt = 0.2;
    FormantVoice voice(701, 0.01, 0.05);
    const Mono mwah = voice.render(0.6, [=](double t) {
        VoiceFrame frame;
        frame.effort = 0.8;
        if (t < smackAt) {
            frame.vowel = scaled(vowel('m'), 1.15);
            frame.pitch = 230 + 30 * rise(t - 0.05, 0.15);
            frame.voicing = 0.35 * window(t, 0.06, smackAt - 0.01, 0.03);
            return frame;
        }
        const double u = t - smackAt - 0.015;
        frame.vowel = scaled(blend(vowel('u'), vowel('a'), u / 0.06), 1.18);
        frame.pitch = 270 + 90 * rise(u, 0.12) - 60 * rise(u - 0.15, 0.2);
        frame.voicing = 0.8 * rise(u, 0.01) * rise(0.32 - u, 0.18);
        frame.breath = 0.9 * rise(u, 0.005) * rise(0.34 - u, 0.25);
        return frame;
    });
    track.add(mwah, 0, 0.55, 0);

    Rng rng(702);
    const int n = samplesOf(0.08);
    Mono smack(n);
    Biquad lips(Biquad::BandPass, 1500, 2.5), edge(Biquad::BandPass, 3600, 3.0);
    for (int i = 0; i < n; ++i) {
        const double t = i / kRate;
        const double noise = rng.gauss();
        const double pops = rise(t, 0.0002) * decay(t, 0.003) +
                            0.6 * rise(t - 0.006, 0.0002) * decay(t - 0.006, 0.003);
        smack[i] =
            static_cast<float>(lips.process(noise) * pops * 3 + edge.process(noise) * pops * 1.5 +
                               std::sin(2 * kPi * 380 * t) * decay(t, 0.006) * rise(t, 0.0005));
    }
    track.add(smack, smackAt, 0.9, 0.05);
    const double sparkle[3] = {96, 100, 103};
    for (int k = 0; k < 3; ++k)
        track.add(mallet(noteHz(sparkle[k]), 0.45, false), 0.5 + 0.07 * k, 0.07, 0.3 + 0.2 * k);
    track.highPass(80);
    track.reverb(0.35, 0.4, 0.14);
    track.normalize(0.89);
    track.fadeOut(0.12);
    return track;
}

} // namespace sounds
