/*
 * Answers picture requests with one encoded picture, kept until the requested format or size
 * changes, or with fixed filler bytes once damage() has run. One mutex guards flag and cache.
 */
#include "ReplayPictureSource.h"

#include "ReplayFrames.h"

namespace {

constexpr std::size_t kDamagedBytes = 1000;
constexpr unsigned char kDamagedByte = 0x55;

} // namespace

int ReplayPictureSource::pictureAt(double, std::uint32_t pixelFormat, std::uint32_t width,
                                   std::uint32_t height, std::vector<unsigned char> &out) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_damaged) {
        out.assign(kDamagedBytes, kDamagedByte);
        return 0;
    }
    // The empty check also makes an encode that returned nothing run again at the next request.
    if (m_picture.empty() || pixelFormat != m_pixelFormat || width != m_width ||
        height != m_height) {
        m_picture =
            ReplayFrames::encode(pixelFormat, static_cast<int>(width), static_cast<int>(height));
        m_pixelFormat = pixelFormat;
        m_width = width;
        m_height = height;
    }
    out = m_picture;
    return 0;
}

void ReplayPictureSource::damage() {
    std::lock_guard<std::mutex> hold(m_lock);
    m_damaged = true;
}
