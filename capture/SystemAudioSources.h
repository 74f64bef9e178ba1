#pragma once
// PulseAudio (or a compatible server) first, the ALSA device hints where no server runs.
#include "capture/AudioSources.h"

class SystemAudioSources : public AudioSources {
public:
    // How long the sound server may take to answer before it counts as absent.
    explicit SystemAudioSources(int serverTimeoutMs = 2000) : m_serverTimeoutMs(serverTimeoutMs) {}
    int listServerSources(std::vector<AudioSourceInfo> &out) override;
    int listDriverInputs(std::vector<AudioSourceInfo> &out) override;

private:
    int m_serverTimeoutMs;
};
