#pragma once
// Lets another thread end a recording at once, even while it waits for its next frame time.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace flashx {

class StopSignal {
public:
    void request() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
    }

    bool requested() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stop;
    }

    // Waits until the time or a stop request; true when a stop was requested.
    bool waitUntil(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_wake.wait_until(lock, deadline, [this] { return m_stop; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
};

} // namespace flashx
