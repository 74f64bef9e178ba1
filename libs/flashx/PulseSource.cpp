/*
 * Finds a PulseAudio source by its description or name, then records from it on a thread that
 * copies 20 ms chunks into a four-second ring. The lookup uses a short-lived main loop and
 * connection of its own; the name it yields goes to PulseAudio's blocking simple API. open() sets
 * sizes and buffers before the thread starts and they stay fixed while it runs. The mutex covers
 * the ring's contents, head and count, which readLoop() fills and take() empties; stop, failure
 * and latency are atomics.
 */
#include "libs/flashx/PulseSource.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <pthread.h>

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

namespace flashx {
namespace {

struct Lookup {
    const std::string *wanted;
    std::string found;
    bool done = false;
};

void onSource(pa_context *, const pa_source_info *info, int eol, void *user) {
    Lookup *lookup = static_cast<Lookup *>(user);
    // PulseAudio calls this once per source and then once more with eol set, negative on an error;
    // either way the wait in findSourceName() can end.
    if (eol != 0 || !info) {
        lookup->done = true;
        return;
    }
    // The first match wins, so a later source with the same description is ignored.
    if (!lookup->found.empty()) {
        return;
    }
    if ((info->description && *lookup->wanted == info->description) ||
        (info->name && *lookup->wanted == info->name)) {
        lookup->found = info->name;
    }
}

// Source name for a description, asking the server without ever starting one.
int findSourceName(const std::string &device, std::string &name, std::string &why) {
    pa_mainloop *loop = pa_mainloop_new();
    if (!loop) {
        why = "PulseAudio could not be used";
        return -1;
    }
    pa_context *context = pa_context_new(pa_mainloop_get_api(loop), "Vantorelle recorder");
    int result = -1;
    // Stands as the reason for a failed connection, a lost one and a timeout alike, until the
    // finished list gives a better one.
    why = "PulseAudio is not running";
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        Lookup lookup;
        lookup.wanted = &device;
        pa_operation *operation = nullptr;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < deadline) {
            // The wait is at most 100000 microseconds, so the two-second deadline is checked about
            // every 0.1 s even while the server stays silent.
            if (pa_mainloop_prepare(loop, 100000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0) {
                break;
            }
            pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) {
                break;
            }
            // The list can be requested only once the context is ready; a non-null operation keeps
            // later rounds from asking again.
            if (state == PA_CONTEXT_READY && !operation) {
                operation = pa_context_get_source_info_list(context, onSource, &lookup);
                if (!operation) {
                    break;
                }
            }
            if (lookup.done) {
                if (lookup.found.empty()) {
                    why = "no PulseAudio source is called '" + device + "'";
                } else {
                    name = lookup.found;
                    result = 0;
                }
                break;
            }
        }
        if (operation) {
            // After a timeout the request may still be open, and its callback points at the local
            // lookup, so it is cancelled before that goes out of scope.
            pa_operation_cancel(operation);
            pa_operation_unref(operation);
        }
        pa_context_disconnect(context);
    }
    if (context) {
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return result;
}

} // namespace

PulseSource::~PulseSource() {
    close();
}

int PulseSource::open(const std::string &device, int rate, int channels, std::string &why) {
    // Ends an earlier capture first, because its thread reads the members set below without a
    // lock.
    close();
    std::string sourceName;
    if (findSourceName(device, sourceName, why) != 0) {
        return -1;
    }
    pa_sample_spec spec;
    spec.format = PA_SAMPLE_FLOAT32NE;
    spec.rate = static_cast<uint32_t>(rate);
    spec.channels = static_cast<uint8_t>(channels);
    m_channels = channels;
    m_chunkFrames = static_cast<std::size_t>(rate) / 50; // 20 ms per read
    pa_buffer_attr attributes;
    std::memset(&attributes, 0xff, sizeof attributes); // server defaults for the rest
    // Counted in bytes: 44100 Hz stereo gives 882 * 2 * 4 = 7056, the size of one read in
    // readLoop().
    attributes.fragsize = static_cast<uint32_t>(m_chunkFrames * channels * sizeof(float));
    int error = 0;
    m_stream = pa_simple_new(nullptr, "Vantorelle recorder", PA_STREAM_RECORD, sourceName.c_str(),
                             "recording", &spec, nullptr, &attributes, &error);
    if (!m_stream) {
        why = std::string("PulseAudio refused the source: ") + pa_strerror(error);
        return -1;
    }
    m_ringFrames = static_cast<std::size_t>(rate) * 4;
    m_ring.assign(m_ringFrames * channels, 0.0f);
    m_chunk.assign(m_chunkFrames * channels, 0.0f);
    m_head = 0;
    m_count = 0;
    // close() above left this true; the new thread would otherwise end at once.
    m_stop = false;
    m_broken = false;
    m_thread = std::thread(&PulseSource::readLoop, this);
    return 0;
}

void PulseSource::close() {
    // The flag is looked at between reads, so the join lasts until a read in progress returns. The
    // stream is freed only afterwards, since the thread uses it.
    m_stop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_stream) {
        pa_simple_free(m_stream);
        m_stream = nullptr;
    }
}

void PulseSource::readLoop() {
    pthread_setname_np(pthread_self(), "vh-rec-sound"); // for top -H and perf
    const std::size_t chunkBytes = m_chunk.size() * sizeof(float);
    while (!m_stop.load()) {
        int error = 0;
        if (pa_simple_read(m_stream, m_chunk.data(), chunkBytes, &error) < 0) {
            m_broken = true;
            return;
        }
        pa_usec_t latency = pa_simple_get_latency(m_stream, &error);
        // A failed query keeps the last known latency.
        if (latency != static_cast<pa_usec_t>(-1)) {
            m_latency = static_cast<std::int64_t>(latency);
        }
        // Locked only after the blocking read, so take() is held up for no longer than the copy.
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::size_t frame = 0; frame < m_chunkFrames; ++frame) {
            // A full ring drops its oldest sound: the recording has stalled, and the newest
            // sound is the one that belongs with the pictures still to come.
            if (m_count == m_ringFrames) {
                m_head = (m_head + 1) % m_ringFrames;
                --m_count;
            }
            std::size_t slot = (m_head + m_count) % m_ringFrames;
            std::memcpy(&m_ring[slot * m_channels], &m_chunk[frame * m_channels],
                        m_channels * sizeof(float));
            ++m_count;
        }
    }
}

std::size_t PulseSource::take(float *target, std::size_t maxFrames) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // May be fewer frames than asked for, or 0; the call does not wait for more sound.
    std::size_t taken = std::min(maxFrames, m_count);
    for (std::size_t i = 0; i < taken; ++i) {
        std::memcpy(target + i * m_channels, &m_ring[m_head * m_channels],
                    m_channels * sizeof(float));
        m_head = (m_head + 1) % m_ringFrames;
    }
    m_count -= taken;
    return taken;
}

} // namespace flashx
