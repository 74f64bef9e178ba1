#pragma once
// The frames of one overlay, loaded on a worker thread so that adding a long sequence never
// holds up the frame being filtered. Frames become visible one by one as they are ready.
#include <opencv2/core.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace EM {

class PictureSequence {
public:
    explicit PictureSequence(std::vector<std::string> paths);
    // Stops the loading after the picture being decoded.
    ~PictureSequence();
    PictureSequence(const PictureSequence &) = delete;
    PictureSequence &operator=(const PictureSequence &) = delete;

    // Files listed.
    std::size_t listed() const { return m_paths.size(); }
    // Frames ready so far; unreadable files are left out, so this may stay below listed().
    std::size_t ready() const { return m_ready.load(std::memory_order_acquire); }
    // True once every file has been tried.
    bool finished() const { return m_finished.load(std::memory_order_acquire); }
    // Frame i < ready().
    const cv::Mat &frame(std::size_t i) const { return *m_frames[i]; }
    // Blocks until every file has been tried (for callers that want the whole sequence now).
    void wait();

private:
    void load();

    const std::vector<std::string> m_paths;
    std::vector<std::shared_ptr<const cv::Mat>> m_frames; // sized once, filled in order
    std::atomic<std::size_t> m_ready{0};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_cancelled{false};
    std::thread m_worker;
};

} // namespace EM
