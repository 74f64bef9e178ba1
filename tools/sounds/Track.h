#pragma once
// A stereo mix being built: signals are laid in at a time, a gain and a place between the
// speakers, then the whole is given a room, levelled and written out.
#include "Dsp.h"

#include <string>

namespace sounds {

class Track {
public:
    explicit Track(double seconds);

    int size() const { return static_cast<int>(m_left.size()); }

    // pan -1 (left) .. 1 (right), equal power.
    void add(const Mono &signal, double start, double gain, double pan = 0);
    void mix(const Track &other, double gain);

    // Freeverb-style room: size and damping 0..1, wet level against a dry of 1.
    void reverb(double roomSize, double damping, double wet, double width = 1.0,
                double preDelay = 0.01);
    // Gentle high-pass against rumble the speakers cannot play.
    void highPass(double frequency);
    void fadeOut(double length);
    // Scales the loudest sample to peak (linear, e.g. 0.89 for -1 dBFS).
    void normalize(double peak);

    // 16-bit stereo WAV.
    bool writeWav(const std::string &path) const;

private:
    std::vector<float> m_left, m_right;
};

} // namespace sounds
