/*
 * Keeps decoded pictures by path so that a repeated request shares the same pixels instead of
 * decoding again. A lookup that misses decodes without the lock, then takes it again to store the
 * result, and storing trims the cache to its budget. The map, the age list and the byte count
 * describe the same set of pictures and change together under one mutex.
 */
#include "PictureCache.h"
#include "PictureDecode.h"

#include "platform/Paths.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace EM {

namespace {

std::size_t pictureBytes(const cv::Mat &picture) {
    return picture.total() * picture.elemSize();
}

} // namespace

PictureCache &PictureCache::instance() {
    static PictureCache cache;
    return cache;
}

std::shared_ptr<const cv::Mat> PictureCache::decode(const std::string &path) {
    try {
        cv::Mat raw = readPicture(platform::nativePath(path), cv::IMREAD_UNCHANGED);
        if (raw.empty())
            return nullptr;
        // 65535 / 257 is exactly 255, so the full 16-bit range maps onto the full 8-bit range.
        if (raw.depth() == CV_16U)
            raw.convertTo(raw, CV_8U, 1.0 / 257.0);
        else if (raw.depth() != CV_8U)
            return nullptr;
        auto picture = std::make_shared<cv::Mat>();
        switch (raw.channels()) {
        case 1:
            cv::cvtColor(raw, *picture, cv::COLOR_GRAY2BGRA);
            break;
        case 3:
            cv::cvtColor(raw, *picture, cv::COLOR_BGR2BGRA);
            break;
        case 4:
            *picture = raw;
            break;
        default:
            return nullptr;
        }
        return picture;
    } catch (...) {
        return nullptr;
    }
}

std::shared_ptr<const cv::Mat> PictureCache::get(const std::string &path) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto found = m_entries.find(path);
        if (found != m_entries.end()) {
            // Splicing moves the node without invalidating the iterator kept in the entry.
            m_ages.splice(m_ages.end(), m_ages, found->second.age);
            return found->second.picture;
        }
    }
    std::shared_ptr<const cv::Mat> picture = decode(path);
    if (!picture)
        return nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    // The lock was free during decoding, so the path is looked up again; a second insertion would
    // leave a duplicate age and count the bytes twice.
    auto found = m_entries.find(path);
    if (found != m_entries.end())
        return found->second.picture; // decoded meanwhile by another overlay
    m_ages.push_back(path);
    m_entries.emplace(path, Entry{picture, std::prev(m_ages.end())});
    m_bytes += pictureBytes(*picture);
    trim();
    return picture;
}

std::size_t PictureCache::bytes() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytes;
}

void PictureCache::setBudget(std::size_t bytes) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_budget = bytes;
    trim();
}

// The caller must hold m_lock. A use count of 1 means only the map owns the picture; the one get()
// has just added survives because get() still holds its own pointer. The total can therefore stay
// over budget until a later call trims again.
void PictureCache::trim() {
    for (auto age = m_ages.begin(); age != m_ages.end() && m_bytes > m_budget;) {
        auto entry = m_entries.find(*age);
        if (entry->second.picture.use_count() > 1) {
            ++age; // still drawn by an overlay
            continue;
        }
        m_bytes -= pictureBytes(*entry->second.picture);
        m_entries.erase(entry);
        age = m_ages.erase(age);
    }
}

} // namespace EM
