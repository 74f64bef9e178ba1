/*
 * Lists audio inputs from two independent places: a PulseAudio-compatible server and the ALSA
 * device hints. The server query runs its own main loop on the calling thread, and onSourceInfo()
 * fills the caller's list through a ServerQuery until the list ends, an error occurs or the time
 * is up. Both methods clear the list first and return its length, or -1 when the source of
 * information itself could not be used, which differs from 0 for an empty list.
 */
#include "capture/SystemAudioSources.h"

#include <alsa/asoundlib.h>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <pulse/pulseaudio.h>

namespace {

// Lives on the stack of listServerSources() and is reached by the callback through userdata, so no
// callback may run after that function returns.
struct ServerQuery {
    std::vector<AudioSourceInfo> *out = nullptr;
    bool listed = false;
    bool failed = false;
};

// Called once for each source with eol 0, then a last time with a positive eol; a negative one
// means the query failed. In those final calls info must not be read.
void onSourceInfo(pa_context *, const pa_source_info *info, int eol, void *userdata) {
    auto *query = static_cast<ServerQuery *>(userdata);
    if (eol < 0) {
        query->failed = true;
        return;
    }
    if (eol > 0) {
        query->listed = true;
        return;
    }
    AudioSourceInfo entry;
    entry.id = info->name ? info->name : "";
    entry.description = info->description ? info->description : "";
    const char *deviceClass = pa_proplist_gets(info->proplist, PA_PROP_DEVICE_CLASS);
    // A monitor source records what a sink plays. Either sign is enough: a link to a sink, or the
    // device class "monitor".
    entry.monitor = info->monitor_of_sink != PA_INVALID_INDEX ||
                    (deviceClass != nullptr && std::strcmp(deviceClass, "monitor") == 0);
    query->out->push_back(std::move(entry));
}

// The text of one hint field; ALSA hands out copies that the caller frees.
std::string hintField(void *hint, const char *field) {
    char *value = snd_device_name_get_hint(hint, field);
    if (value == nullptr)
        return {};
    std::string text(value);
    std::free(value);
    return text;
}

} // namespace

int SystemAudioSources::listServerSources(std::vector<AudioSourceInfo> &out) {
    out.clear();
    pa_mainloop *loop = pa_mainloop_new();
    if (loop == nullptr)
        return -1;
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "VantorelleHelper");
    ServerQuery query;
    query.out = &out;
    pa_operation *operation = nullptr;
    // Asking must not start a sound server as a side effect.
    if (context != nullptr &&
        pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(m_serverTimeoutMs);
        // Callbacks run inside pa_mainloop_dispatch() below, on this same thread, so the flags
        // need no lock.
        while (!query.listed && !query.failed && std::chrono::steady_clock::now() < deadline) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) {
                query.failed = true;
                break;
            }
            // The list can be requested only once the context is ready, and the null check keeps
            // later rounds from asking again.
            if (state == PA_CONTEXT_READY && operation == nullptr) {
                operation = pa_context_get_source_info_list(context, onSourceInfo, &query);
                if (operation == nullptr)
                    break;
            }
            // Short slices, so the deadline holds even when the server never answers.
            if (pa_mainloop_prepare(loop, 10 * 1000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
    }
    // After a timeout the request may still be open; cancelling it makes sure onSourceInfo() is
    // not called with a query that is gone.
    if (operation != nullptr) {
        pa_operation_cancel(operation);
        pa_operation_unref(operation);
    }
    if (context != nullptr) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    // Sources may have arrived before a failure or timeout; a partial list is dropped rather than
    // passed off as complete.
    if (!query.listed) {
        out.clear();
        return -1;
    }
    return static_cast<int>(out.size());
}

int SystemAudioSources::listDriverInputs(std::vector<AudioSourceInfo> &out) {
    out.clear();
    void **hints = nullptr;
    // Card -1 asks for the hints of all cards; the array that comes back ends with a null pointer.
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || hints == nullptr)
        return -1;
    for (void **hint = hints; *hint != nullptr; ++hint) {
        const std::string name = hintField(*hint, "NAME");
        const std::string direction = hintField(*hint, "IOID"); // empty means both ways
        // Only devices of a sound card are real inputs; "null", "default" and the sound
        // server's own plugins are not.
        if (name.find("CARD=") == std::string::npos || direction == "Output")
            continue;
        // The description can span several lines, and only the first is kept.
        std::string description = hintField(*hint, "DESC");
        const std::size_t lineEnd = description.find('\n');
        if (lineEnd != std::string::npos)
            description.erase(lineEnd);
        out.push_back({name, description, false});
    }
    snd_device_name_free_hint(hints);
    return static_cast<int>(out.size());
}
