#pragma once
// Turns one buffer of a camera's own format into the frame the sample callback works on
// (3 bytes per pixel blue, green, red, or 4 with alpha 255 after them; rows bottom-up) in one
// vectorised pass: YUYV by libyuv, motion JPEG by TurboJPEG, packed RGB by a row copy. The pass
// writes the rows in bottom-up order itself, so no second copy turns the picture over. Other
// formats are left to libv4lconvert (see VideoStream).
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

    // Bytes per pixel of the frame written: 3 (blue, green, red) or 4 (and alpha 255).
    enum class Layout { Bgr24 = 3, Bgra32 = 4 };

    // Writes width x height x 3 (or 4) bytes into bottomUp, turned left-right when asked and
    // canTurn(). False for a damaged or short buffer (a picture that cannot be read, or one of
    // another size); the frame is then skipped.
    bool convert(const unsigned char *data, std::size_t bytes, unsigned char *bottomUp,
                 Layout layout = Layout::Bgr24, bool turnLeftRight = false);
    // Whether frames of the prepared format can be written turned left-right in the same pass
    // (YUYV of an even width: its luma and chroma planes are turned while in the cache).
    bool canTurn() const;

private:
    bool convertYuyv(const unsigned char *data, std::size_t bytes, unsigned char *out,
                     Layout layout, bool turnLeftRight);
    bool convertJpeg(const unsigned char *data, std::size_t bytes, unsigned char *out,
                     Layout layout);
    bool convertPacked(const unsigned char *data, std::size_t bytes, unsigned char *out,
                       Layout layout);

    v4l2_pix_format m_source{};
    bool m_fullRange = true;
    void *m_jpeg = nullptr;              // the TurboJPEG decompressor, made on first use
    std::vector<unsigned char> m_planes; // one band of rows as separate Y, U and V planes
    std::vector<unsigned char> m_turned; // the same band turned left-right
};
