/*
 * Keeps a fixed set of pictures as a ring: from m_first on come the taken one, then the ready
 * ones, then the free ones. One producer pairs acquire() with publish(), one consumer pairs take()
 * with release(). The mutex guards the counters and flags, so a picture is filled and encoded
 * outside the lock.
 */
#include "libs/flashx/FrameQueue.h"

namespace flashx {

FrameQueue::~FrameQueue() {
    for (AVFrame *&frame : m_frames) {
        av_frame_free(&frame);
    }
}

int FrameQueue::allocate(int count, int width, int height, AVPixelFormat format) {
    for (int i = 0; i < count; ++i) {
        AVFrame *frame = av_frame_alloc();
        if (!frame) {
            return -1;
        }
        // Stored before its buffer is allocated, so the destructor frees it even when that fails.
        m_frames.push_back(frame);
        frame->format = format;
        frame->width = width;
        frame->height = height;
        if (av_frame_get_buffer(frame, 0) < 0) {
            return -1;
        }
    }
    return 0;
}

AVFrame *FrameQueue::acquire() {
    std::size_t slot;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_writing || m_taken + m_ready >= m_frames.size()) {
            return nullptr;
        }
        m_writing = true;
        // With 8 pictures, m_first at 6, one taken and two ready, this is (6 + 1 + 2) % 8 = 1.
        slot = (m_first + m_taken + m_ready) % m_frames.size();
    }
    AVFrame *frame = m_frames[slot];
    // The encoder copies what it is given, so this finds the buffer unshared and keeps it.
    if (av_frame_make_writable(frame) < 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writing = false;
        return nullptr;
    }
    return frame;
}

void FrameQueue::publish() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_writing = false;
        ++m_ready;
    }
    m_wake.notify_all();
}

void FrameQueue::finish() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_wake.notify_all();
}

AVFrame *FrameQueue::take() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [this] { return m_ready > 0 || m_finished; });
    if (m_ready == 0) {
        return nullptr;
    }
    --m_ready;
    // m_first stays put until release(), so acquire() cannot hand out this picture meanwhile.
    m_taken = 1;
    return m_frames[m_first];
}

void FrameQueue::release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_taken) {
        m_taken = 0;
        m_first = (m_first + 1) % m_frames.size();
    }
}

} // namespace flashx
