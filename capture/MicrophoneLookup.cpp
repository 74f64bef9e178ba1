/*
 * Picks the first listed input that is no monitor and has a description, and keeps its texts in
 * fixed buffers. findAudioInputName() takes no lock itself, so microphoneName() can hold m_lock
 * over both the lookup and the copy of its result.
 */
#include "capture/MicrophoneLookup.h"

#include "capture/SystemAudioSources.h"
#include "platform/Text.h"

#include <cstring>
#include <vector>

namespace {

void copyText(char *target, std::size_t capacity, const std::string &text) {
    // One byte is kept for the NUL, so capacity must be at least 1.
    const std::string fitted = platform::truncateUtf8(text, capacity - 1);
    std::memcpy(target, fitted.data(), fitted.size());
    target[fitted.size()] = '\0';
}

} // namespace

MicrophoneLookup::MicrophoneLookup(std::shared_ptr<AudioSources> audioSources)
    : m_audioSources(audioSources ? std::move(audioSources)
                                  : std::make_shared<SystemAudioSources>()) {
    micName[0] = '\0';
    micDevice[0] = '\0';
}

int MicrophoneLookup::findAudioInputName() {
    std::vector<AudioSourceInfo> sources;
    // The driver is asked only when the server's listing fails; an empty server list counts as an
    // answer and ends in -1.
    if (m_audioSources->listServerSources(sources) < 0 &&
        m_audioSources->listDriverInputs(sources) < 0)
        return -1;
    bool anyInput = false;
    for (const AudioSourceInfo &source : sources) {
        if (source.monitor)
            continue;
        anyInput = true;
        if (source.description.empty())
            continue;
        copyText(micName, sizeof(micName), source.description);
        copyText(micDevice, sizeof(micDevice), source.id);
        return 0;
    }
    return anyInput ? 0 : -1;
}

std::string MicrophoneLookup::microphoneName() {
    std::lock_guard<std::mutex> guard(m_lock);
    return findAudioInputName() == 0 ? std::string(micName) : std::string();
}
