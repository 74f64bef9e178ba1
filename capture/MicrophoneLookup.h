#pragma once
// Which sound input a recording takes: the first real input (not a monitor of an output) that
// the sound server, or else the sound driver, lists.
#include "capture/AudioSources.h"

#include <memory>
#include <mutex>
#include <string>

class MicrophoneLookup {
public:
    static constexpr int kMicNameBytes = 2048;

    // Null: the machine's own sound inputs.
    explicit MicrophoneLookup(std::shared_ptr<AudioSources> audioSources = nullptr);

    // Finds the first real sound input and stores its name in micName (and its system name in
    // micDevice). 0 when inputs could be listed, -1 when there is none; on -1, and when no
    // input has a readable name, micName keeps what it held.
    int findAudioInputName();
    // Looks again and answers the input's name, "" when there is none. Safe from any thread.
    std::string microphoneName();

    char micName[kMicNameBytes];   // UTF-8, NUL-terminated; empty until a lookup finds a name
    char micDevice[kMicNameBytes]; // the system's name of that input, for opening it

private:
    std::shared_ptr<AudioSources> m_audioSources;
    std::mutex m_lock; // one lookup at a time; guards micName and micDevice
};
