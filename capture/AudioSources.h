#pragma once
// The sound inputs of the machine as the sound server and the sound driver list them. The
// program uses SystemAudioSources; tests give other lists.
#include <string>
#include <vector>

struct AudioSourceInfo {
    std::string id;          // the system's name of the input, for opening it
    std::string description; // the name people see, UTF-8; may be empty
    bool monitor = false;    // it only repeats what an output plays
};

class AudioSources {
public:
    virtual ~AudioSources() = default;
    // The sound server's sources in its order; -1 when no sound server answers.
    virtual int listServerSources(std::vector<AudioSourceInfo> &out) = 0;
    // The sound driver's capture devices in its order; -1 when the driver cannot be asked.
    virtual int listDriverInputs(std::vector<AudioSourceInfo> &out) = 0;
};
