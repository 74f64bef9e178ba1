#pragma once
// Decoded overlay pictures shared by every overlay of the process. Removing a pendant and adding
// it again (as moving one does) finds its frames still decoded; pictures no overlay uses are
// dropped, oldest first, once the cache holds more than its budget.
#include <opencv2/core.hpp>

#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace EM {

class PictureCache {
public:
    static PictureCache &instance();

    // The picture as 8-bit blue-green-red-alpha, or null when it cannot be read. Thread-safe;
    // decoding happens outside the cache's lock.
    std::shared_ptr<const cv::Mat> get(const std::string &path);
    // Bytes of pixels held; pictures still in use count too.
    std::size_t bytes() const;
    // Sets the budget (96 MB by default). Past it, pictures no overlay uses are dropped, oldest
    // first; pictures in use always stay.
    void setBudget(std::size_t bytes);

    static std::shared_ptr<const cv::Mat> decode(const std::string &path);

private:
    PictureCache() = default;
    void trim();

    struct Entry {
        std::shared_ptr<const cv::Mat> picture;
        std::list<std::string>::iterator age;
    };
    mutable std::mutex m_lock;
    std::map<std::string, Entry> m_entries;
    std::list<std::string> m_ages; // most recently used at the back
    std::size_t m_bytes = 0;
    std::size_t m_budget = 96u << 20;
};

} // namespace EM
