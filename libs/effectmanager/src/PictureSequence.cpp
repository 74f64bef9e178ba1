/*
 * Fetches the listed pictures through the shared cache on a worker thread and publishes them by
 * raising an atomic count, so readers need no lock.
 */
#include "PictureSequence.h"

#include "PictureCache.h"
#include "platform/ThreadName.h"

namespace EM {

PictureSequence::PictureSequence(std::vector<std::string> paths)
    : m_paths(std::move(paths)), m_frames(m_paths.size()) {
    if (m_paths.empty()) {
        m_finished.store(true, std::memory_order_release);
        return;
    }
    try {
        m_worker = std::thread(&PictureSequence::load, this);
    } catch (...) {
        // No thread to spare: load here rather than show nothing.
        load();
    }
}

PictureSequence::~PictureSequence() {
    m_cancelled.store(true, std::memory_order_relaxed);
    if (m_worker.joinable())
        m_worker.join();
}

void PictureSequence::wait() {
    if (m_worker.joinable())
        m_worker.join();
}

void PictureSequence::load() {
    platform::nameThisThread("vh-pic-loader");
    std::size_t count = 0;
    for (const std::string &path : m_paths) {
        if (m_cancelled.load(std::memory_order_relaxed))
            break;
        std::shared_ptr<const cv::Mat> picture = PictureCache::instance().get(path);
        // An unreadable picture leaves no gap: with good, bad, good, the third file lands in slot
        // 1.
        if (!picture)
            continue;
        m_frames[count] = std::move(picture);
        ++count;
        // The slot is filled before the count rises with release order, so whoever sees the new
        // count also sees the frame.
        m_ready.store(count, std::memory_order_release);
    }
    m_finished.store(true, std::memory_order_release);
}

} // namespace EM
