#pragma once
// Preallocated pictures passed from the capture thread, which keeps to the clock, to the
// encoding thread, which may fall behind for a moment on a busy machine.
#include <condition_variable>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace flashx {

class FrameQueue {
public:
    FrameQueue() = default;
    ~FrameQueue();
    FrameQueue(const FrameQueue &) = delete;
    FrameQueue &operator=(const FrameQueue &) = delete;

    // 0, or -1 when the pictures cannot be allocated.
    int allocate(int count, int width, int height, AVPixelFormat format);

    // Producer: a free picture to fill, or null while all are waiting to be encoded.
    AVFrame *acquire();
    // Producer: hands the picture from acquire() over, in order.
    void publish();
    // Producer: no more pictures will come.
    void finish();

    // Consumer: the oldest published picture; waits for one. Null once finished and empty.
    AVFrame *take();
    // Consumer: gives the picture from take() back.
    void release();

private:
    std::vector<AVFrame *> m_frames;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::size_t m_first = 0; // oldest picture not yet released
    std::size_t m_ready = 0; // published, not yet taken
    std::size_t m_taken = 0; // taken, not yet released (0 or 1)
    bool m_writing = false;  // acquired, not yet published
    bool m_finished = false;
};

} // namespace flashx
