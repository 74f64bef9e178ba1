#pragma once
// Sound from a PulseAudio source picked by its description (the name users see), captured on a
// thread of its own into a preallocated ring that the recording drains.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pa_simple;

namespace flashx {

class PulseSource {
public:
    PulseSource() = default;
    ~PulseSource();
    PulseSource(const PulseSource &) = delete;
    PulseSource &operator=(const PulseSource &) = delete;

    // Starts capturing interleaved float samples at this rate and channel count from the source
    // whose description or name is `device`. 0, or -1 with the reason (no server, no such
    // source, refused).
    int open(const std::string &device, int rate, int channels, std::string &why);
    void close();

    // Moves up to `maxFrames` captured frames (one sample per channel) into `target`.
    std::size_t take(float *target, std::size_t maxFrames);
    // How long ago the newest captured sample was made, as the server last reported it.
    std::int64_t latencyMicroseconds() const { return m_latency.load(); }
    // True once the stream has failed; no more samples will come.
    bool broken() const { return m_broken.load(); }

private:
    void readLoop();

    pa_simple *m_stream = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_broken{false};
    std::atomic<std::int64_t> m_latency{0};
    int m_channels = 0;
    std::size_t m_chunkFrames = 0;
    std::vector<float> m_chunk;

    std::mutex m_mutex;
    std::vector<float> m_ring;
    std::size_t m_ringFrames = 0;
    std::size_t m_head = 0; // first captured frame not yet taken
    std::size_t m_count = 0;
};

} // namespace flashx
