#include "capture/CameraFrameConverter.h"

#include <algorithm>
#include <cstring>
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <turbojpeg.h>

namespace {

// Rows converted together: the band's planes stay in the first-level cache between the
// two steps of the YUYV conversion, so the frame's bytes are read once from memory.
constexpr int kBandRows = 16;

std::size_t rowBytes(const v4l2_pix_format &format, std::size_t packedBytes) {
    return std::max<std::size_t>(format.bytesperline, format.width * packedBytes);
}

// The end-of-picture marker within the last bytes (drivers may pad the buffer after it).
bool hasEndMarker(const unsigned char *data, std::size_t bytes) {
    constexpr std::size_t kTail = 1024;
    const std::size_t from = bytes > kTail ? bytes - kTail : 0;
    for (std::size_t i = bytes - 1; i > from; --i) {
        if (data[i - 1] == 0xFF && data[i] == 0xD9)
            return true;
    }
    return false;
}

} // namespace

CameraFrameConverter::~CameraFrameConverter() {
    if (m_jpeg != nullptr)
        tjDestroy(m_jpeg);
}

bool CameraFrameConverter::converts(std::uint32_t pixelFormat) {
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
        return true;
    default:
        return false;
    }
}

bool CameraFrameConverter::prepare(const v4l2_pix_format &source) {
    if (!converts(source.pixelformat) || source.width == 0 || source.height == 0)
        return false;
    m_source = source;
    // Webcams send YUYV with the whole 0-255 range, as the JPEG pictures they also send; only
    // a device that says so explicitly gets the studio range.
    m_fullRange = source.quantization != V4L2_QUANTIZATION_LIM_RANGE;
    if (source.pixelformat == V4L2_PIX_FMT_YUYV) {
        m_planes.resize((source.width + 2 * ((source.width + 1) / 2)) * std::size_t{kBandRows});
        m_turned.resize(m_planes.size());
    }
    if ((source.pixelformat == V4L2_PIX_FMT_MJPEG || source.pixelformat == V4L2_PIX_FMT_JPEG) &&
        m_jpeg == nullptr)
        m_jpeg = tjInitDecompress();
    return true;
}

bool CameraFrameConverter::canTurn() const {
    return m_source.pixelformat == V4L2_PIX_FMT_YUYV && m_source.width % 2 == 0;
}

bool CameraFrameConverter::convert(const unsigned char *data, std::size_t bytes,
                                   unsigned char *bottomUp, Layout layout, bool turnLeftRight) {
    if (data == nullptr || bottomUp == nullptr || m_source.width == 0)
        return false;
    if (turnLeftRight && !canTurn())
        return false;
    switch (m_source.pixelformat) {
    case V4L2_PIX_FMT_YUYV:
        return convertYuyv(data, bytes, bottomUp, layout, turnLeftRight);
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return convertJpeg(data, bytes, bottomUp, layout);
    default:
        return convertPacked(data, bytes, bottomUp, layout);
    }
}

bool CameraFrameConverter::convertYuyv(const unsigned char *data, std::size_t bytes,
                                       unsigned char *out, Layout layout, bool turnLeftRight) {
    const int width = static_cast<int>(m_source.width);
    const int height = static_cast<int>(m_source.height);
    const std::size_t stride = rowBytes(m_source, 2);
    if (bytes < stride * (height - 1) + static_cast<std::size_t>(width) * 2)
        return false;
    const int chromaWidth = (width + 1) / 2;
    unsigned char *y = m_planes.data();
    unsigned char *u = y + static_cast<std::size_t>(width) * kBandRows;
    unsigned char *v = u + static_cast<std::size_t>(chromaWidth) * kBandRows;
    // Turned planes give the turned picture exactly: a pixel keeps its own luma and the chroma
    // of its pair, and with an even width the pairs turn whole.
    unsigned char *turnedY = m_turned.data();
    unsigned char *turnedU = turnedY + static_cast<std::size_t>(width) * kBandRows;
    unsigned char *turnedV = turnedU + static_cast<std::size_t>(chromaWidth) * kBandRows;
    const unsigned char *readY = turnLeftRight ? turnedY : y;
    const unsigned char *readU = turnLeftRight ? turnedU : u;
    const unsigned char *readV = turnLeftRight ? turnedV : v;
    const libyuv::YuvConstants *matrix =
        m_fullRange ? &libyuv::kYuvJPEGConstants : &libyuv::kYuvI601Constants;
    const int outStride = width * static_cast<int>(layout);
    for (int top = 0; top < height; top += kBandRows) {
        const int rows = std::min(kBandRows, height - top);
        libyuv::YUY2ToI422(data + stride * top, static_cast<int>(stride), y, width, u, chromaWidth,
                           v, chromaWidth, width, rows);
        if (turnLeftRight) {
            libyuv::MirrorPlane(y, width, turnedY, width, width, rows);
            libyuv::MirrorPlane(u, chromaWidth, turnedU, chromaWidth, chromaWidth, rows);
            libyuv::MirrorPlane(v, chromaWidth, turnedV, chromaWidth, chromaWidth, rows);
        }
        // The band's top row lands on its bottom-up place; a negative stride walks upwards.
        unsigned char *target = out + static_cast<std::size_t>(height - 1 - top) * outStride;
        // Both layouts come from the same rows of ARGB inside libyuv, so their colours agree.
        if (layout == Layout::Bgra32)
            libyuv::I422ToARGBMatrix(readY, width, readU, chromaWidth, readV, chromaWidth, target,
                                     -outStride, matrix, width, rows);
        else
            libyuv::I422ToRGB24Matrix(readY, width, readU, chromaWidth, readV, chromaWidth, target,
                                      -outStride, matrix, width, rows);
    }
    return true;
}

bool CameraFrameConverter::convertJpeg(const unsigned char *data, std::size_t bytes,
                                       unsigned char *out, Layout layout) {
    if (m_jpeg == nullptr || bytes == 0)
        return false;
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tjDecompressHeader3(m_jpeg, data, static_cast<unsigned long>(bytes), &width, &height,
                            &subsampling, &colourspace) != 0)
        return false;
    if (width != static_cast<int>(m_source.width) || height != static_cast<int>(m_source.height))
        return false;
    // The fast inverse transform and plain chroma upsampling: on camera pictures they differ
    // from the exact ones by a level or two, and the decoding is markedly quicker.
    constexpr int kFlags = TJFLAG_BOTTOMUP | TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE;
    // TurboJPEG fills the alpha byte of BGRA with 255.
    const bool wide = layout == Layout::Bgra32;
    if (tjDecompress2(m_jpeg, data, static_cast<unsigned long>(bytes), out, width,
                      width * static_cast<int>(layout), height, wide ? TJPF_BGRA : TJPF_BGR,
                      kFlags) == 0)
        return true;
    // Many webcams put a few stray bytes between the parts of every picture, which the
    // decoder only warns about. A picture cut short warns too, but lacks its end marker.
    return tjGetErrorCode(m_jpeg) == TJERR_WARNING && hasEndMarker(data, bytes);
}

bool CameraFrameConverter::convertPacked(const unsigned char *data, std::size_t bytes,
                                         unsigned char *out, Layout layout) {
    const int width = static_cast<int>(m_source.width);
    const int height = static_cast<int>(m_source.height);
    const std::size_t stride = rowBytes(m_source, 3);
    if (bytes < stride * (height - 1) + static_cast<std::size_t>(width) * 3)
        return false;
    // A negative height turns the picture over while it is copied. libyuv's "RGB24" is blue
    // first in memory (our BGR24), its "RAW" red first.
    if (layout == Layout::Bgra32) {
        if (m_source.pixelformat == V4L2_PIX_FMT_RGB24)
            libyuv::RAWToARGB(data, static_cast<int>(stride), out, width * 4, width, -height);
        else
            libyuv::RGB24ToARGB(data, static_cast<int>(stride), out, width * 4, width, -height);
    } else if (m_source.pixelformat == V4L2_PIX_FMT_RGB24) {
        libyuv::RAWToRGB24(data, static_cast<int>(stride), out, width * 3, width, -height);
    } else {
        libyuv::CopyPlane(data, static_cast<int>(stride), out, width * 3, width * 3, -height);
    }
    return true;
}
