#pragma once
// The newest frame on its way from the frame loop to the thread that converts and writes it
// (the loopback device's worker, the PipeWire thread). put() copies the frame in and returns
// at once; the writer takes it by swapping buffers, so steady running allocates nothing. A frame
// can also be lent instead (lend()): its owner keeps it and writes it only under a guard, and
// the writer reads it in place under that guard, so nothing is copied. Only the newest frame not
// yet taken is kept.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

class LatestFrameHandOff {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kMaxSide = 4096;
    enum class Wait { Frame, Closed, TimedOut };

    // Called by put() under the hand-off's lock once a frame waits: the writer's wake-up when
    // it does not wait in waitFor(). A writer that takes its wake-up down closes the hand-off
    // first, so the call never reaches it afterwards.
    explicit LatestFrameHandOff(std::function<void()> wake = {});

    // Frames are taken from now on; room is kept for frames of up to `expectedBytes`.
    void open(std::size_t expectedBytes);
    // Frames are refused from now on and the one waiting is dropped; a waiting writer wakes.
    void close();

    // A frame of 3 bytes per pixel (blue, green, red), rows bottom-up, no row gaps. -1 when
    // the hand-off is closed or the size is unusable (not positive, odd width, larger than
    // kMaxSide).
    int put(const unsigned char *bgrBottomUp, int width, int height);
    // Like put(), but the frame stays the caller's: it must stay valid while the hand-off is
    // open, and the caller writes it only while holding `guard`.
    int lend(const unsigned char *bgrBottomUp, int width, int height, std::mutex &guard);
    // The waiting frame goes into `working` (whose buffer takes the next put) with its size; a
    // lent frame is copied, under its guard. False, and nothing changed, when none waits.
    bool take(std::vector<unsigned char> &working, int &width, int &height);
    // The waiting frame when it is lent: where it is, its size and its guard, to be read in
    // place while holding the guard. False, and nothing changed, when none waits or the one
    // waiting was put (take() then).
    bool takeLent(const unsigned char *&pixels, int &width, int &height, std::mutex *&guard);
    // Waits until a frame waits or the hand-off closes; with a deadline, at most until then.
    // Closed comes first.
    Wait waitFor();
    Wait waitFor(Clock::time_point deadline);

private:
    // With m_lock held: a frame of this size waits now, and the writer is woken.
    void markWaiting(int width, int height);

    const std::function<void()> m_wake;
    std::mutex m_lock; // everything below
    std::condition_variable m_changed;
    bool m_open = false;
    bool m_hasFrame = false;
    std::vector<unsigned char> m_frame;
    const unsigned char *m_lent = nullptr; // the waiting frame when it is lent
    std::mutex *m_lentGuard = nullptr;
    int m_width = 0;
    int m_height = 0;
};
