#pragma once
// The pictures of a replayed camera: the test picture of ReplayFrames in the device format,
// the same at every moment, or bytes that no decoder can read once the camera is damaged.
#include "capture/CameraPictureSource.h"

#include <mutex>

class ReplayPictureSource : public CameraPictureSource {
public:
    int rewind() override { return 0; }
    int pictureAt(double seconds, std::uint32_t pixelFormat, std::uint32_t width,
                  std::uint32_t height, std::vector<unsigned char> &out) override;
    // From now on every picture is damaged.
    void damage();

private:
    std::mutex m_lock; // damage() comes from the test's thread
    bool m_damaged = false;
    // The last picture encoded, kept while the format stays.
    std::uint32_t m_pixelFormat = 0, m_width = 0, m_height = 0;
    std::vector<unsigned char> m_picture;
};
