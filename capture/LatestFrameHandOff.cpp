/*
 * Passes the newest picture from a producer to a consumer through a single slot guarded by m_lock.
 * put() copies the pixels in, while lend() stores only a pointer and the mutex that protects it;
 * either one replaces a picture not yet taken, so a slow consumer skips pictures instead of
 * queueing them. The consumer sleeps in waitFor() and fetches with take() or takeLent(). Pictures
 * are accepted only between open() and close().
 */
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
        m_lent = nullptr;
        m_lentGuard = nullptr;
    }
    // Wakes every waiter, since each has to learn of the closing; a new frame wakes just one.
    m_changed.notify_all();
}

namespace {

bool usable(const unsigned char *frame, int width, int height) {
    return frame != nullptr && width > 0 && height > 0 && width % 2 == 0 &&
           width <= LatestFrameHandOff::kMaxSide && height <= LatestFrameHandOff::kMaxSide;
}

} // namespace

// Call with m_lock held. m_wake also runs under that lock, so it must not call back into this
// object, or it would deadlock.
void LatestFrameHandOff::markWaiting(int width, int height) {
    m_width = width;
    m_height = height;
    m_hasFrame = true;
    if (m_wake)
        m_wake();
}

// Nothing is copied here: the pixels must stay allocated until the reader is done, and be changed
// only with guard held.
int LatestFrameHandOff::lend(const unsigned char *bgrBottomUp, int width, int height,
                             std::mutex &guard) {
    if (!usable(bgrBottomUp, width, height))
        return -1;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (!m_open)
            return -1;
        m_lent = bgrBottomUp;
        m_lentGuard = &guard;
        markWaiting(width, height);
    }
    m_changed.notify_one();
    return 0;
}

// Leaves a frame stored by put() in place and returns false for it; a lent one is handed out once.
bool LatestFrameHandOff::takeLent(const unsigned char *&pixels, int &width, int &height,
                                  std::mutex *&guard) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_hasFrame || m_lent == nullptr)
        return false;
    pixels = m_lent;
    guard = m_lentGuard;
    width = m_width;
    height = m_height;
    m_hasFrame = false;
    m_lent = nullptr;
    m_lentGuard = nullptr;
    return true;
}

int LatestFrameHandOff::put(const unsigned char *bgrBottomUp, int width, int height) {
    if (!usable(bgrBottomUp, width, height))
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
        m_lent = nullptr;
        m_lentGuard = nullptr;
        markWaiting(width, height);
    }
    m_changed.notify_one();
    return 0;
}

bool LatestFrameHandOff::take(std::vector<unsigned char> &working, int &width, int &height) {
    const unsigned char *lent = nullptr;
    std::mutex *guard = nullptr;
    if (takeLent(lent, width, height, guard)) {
        const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
        // Only ever grown, so working may be longer than the frame; width and height tell how much
        // counts.
        if (working.size() < bytes)
            working.resize(bytes);
        // m_lock is already released here, so a long copy does not hold up the producer's next
        // call.
        std::lock_guard<std::mutex> reading(*guard);
        std::memcpy(working.data(), lent, bytes);
        return true;
    }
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

// Does not take the frame: until someone does, the next wait returns at once.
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
    // A frame that arrives right at the deadline still counts as one.
    return m_hasFrame ? Wait::Frame : Wait::TimedOut;
}
