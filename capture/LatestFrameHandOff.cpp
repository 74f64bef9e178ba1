#include "capture/LatestFrameHandOff.h"

#include <cstring>

LatestFrameHandOff::LatestFrameHandOff(std::function<void()> wake) : m_wake(std::move(wake)) {}

void LatestFrameHandOff::open(std::size_t expectedBytes) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_frame.reserve(expectedBytes);
    m_hasFrame = false;
    m_open = true;
}

void LatestFrameHandOff::close() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_open = false;
        m_hasFrame = false;
    }
    m_changed.notify_all();
}

int LatestFrameHandOff::put(const unsigned char *bgrBottomUp, int width, int height) {
    if (bgrBottomUp == nullptr || width <= 0 || height <= 0 || width % 2 != 0 || width > kMaxSide ||
        height > kMaxSide)
        return -1;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_open)
            return -1;
        // Grows only on a larger size than ever seen, never in steady running.
        if (m_frame.size() < bytes)
            m_frame.resize(bytes);
        std::memcpy(m_frame.data(), bgrBottomUp, bytes);
        m_width = width;
        m_height = height;
        m_hasFrame = true;
        if (m_wake)
            m_wake();
    }
    m_changed.notify_one();
    return 0;
}

bool LatestFrameHandOff::take(std::vector<unsigned char> &working, int &width, int &height) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_hasFrame)
        return false;
    // The next put copies into the buffer the writer is done with.
    m_frame.swap(working);
    width = m_width;
    height = m_height;
    m_hasFrame = false;
    return true;
}

LatestFrameHandOff::Wait LatestFrameHandOff::waitFor() {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait(hold, [this] { return !m_open || m_hasFrame; });
    return m_open ? Wait::Frame : Wait::Closed;
}

LatestFrameHandOff::Wait LatestFrameHandOff::waitFor(Clock::time_point deadline) {
    std::unique_lock<std::mutex> hold(m_lock);
    m_changed.wait_until(hold, deadline, [this] { return !m_open || m_hasFrame; });
    if (!m_open)
        return Wait::Closed;
    return m_hasFrame ? Wait::Frame : Wait::TimedOut;
}
