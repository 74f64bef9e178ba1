#pragma once
// Turns one buffer of a camera's own format into the frame the sample callback works on
// (3 bytes per pixel blue, green, red, rows bottom-up) in one vectorised pass: YUYV by libyuv,
// motion JPEG by TurboJPEG, packed RGB by a row copy. The pass writes the rows in bottom-up
// order itself, so no second copy turns the picture over. Other formats are left to
// libv4lconvert (see VideoStream).
#include <cstddef>
#include <cstdint>
#include <linux/videodev2.h>
#include <vector>

class CameraFrameConverter {
public:
    CameraFrameConverter() = default;
    ~CameraFrameConverter();
    CameraFrameConverter(const CameraFrameConverter &) = delete;
    CameraFrameConverter &operator=(const CameraFrameConverter &) = delete;

    static bool converts(std::uint32_t pixelFormat);

    // Frames of this device format follow. False when the format is not one of converts().
    bool prepare(const v4l2_pix_format &source);

    // Writes width x height x 3 bytes into bgrBottomUp. False for a damaged or short buffer (a
    // picture that cannot be read, or one of another size); the frame is then skipped.
    bool convert(const unsigned char *data, std::size_t bytes, unsigned char *bgrBottomUp);

private:
    bool convertYuyv(const unsigned char *data, std::size_t bytes, unsigned char *out);
    bool convertJpeg(const unsigned char *data, std::size_t bytes, unsigned char *out);
    bool convertPacked(const unsigned char *data, std::size_t bytes, unsigned char *out);

    v4l2_pix_format m_source{};
    bool m_fullRange = true;
    void *m_jpeg = nullptr;              // the TurboJPEG decompressor, made on first use
    std::vector<unsigned char> m_planes; // one band of rows as separate Y, U and V planes
};
