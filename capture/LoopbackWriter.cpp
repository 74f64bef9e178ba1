/*
 * Drives one loopback output from opening to the last frame. negotiate() asks for a size, adopt()
 * records what the driver answered, and streamOn() starts the output. writeFrame() then sends
 * whole frames of the recorded size, so it needs a successful negotiate() first. The recorded
 * sizes are zero whenever no format is agreed.
 */
#include "capture/LoopbackWriter.h"

#include <cerrno>
#include <linux/videodev2.h>

namespace {

constexpr int kMaxSide = 8192;

v4l2_format outputFormat(int width, int height) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    v4l2_pix_format &pix = format.fmt.pix;
    pix.width = static_cast<__u32>(width);
    pix.height = static_cast<__u32>(height);
    pix.pixelformat = V4L2_PIX_FMT_YUYV;
    pix.field = V4L2_FIELD_NONE;
    // YUYV takes 2 bytes per pixel: 1280 x 720 gives rows of 2560 bytes and an image of 1843200.
    pix.bytesperline = pix.width * 2;
    pix.sizeimage = pix.bytesperline * pix.height;
    // What the converter produces: BT.601 matrix, studio range.
    pix.colorspace = V4L2_COLORSPACE_SMPTE170M;
    pix.ycbcr_enc = V4L2_YCBCR_ENC_601;
    pix.quantization = V4L2_QUANTIZATION_LIM_RANGE;
    return format;
}

} // namespace

LoopbackWriter::LoopbackWriter(std::shared_ptr<VideoOutputIo> io) : m_io(std::move(io)) {}

LoopbackWriter::~LoopbackWriter() {
    close();
}

int LoopbackWriter::open(const std::string &path) {
    close();
    m_fd = m_io->open(path);
    return m_fd >= 0 ? 0 : -1;
}

void LoopbackWriter::close() {
    if (m_fd < 0)
        return;
    // Must come before the descriptor is closed, since the stop request goes through it.
    streamOff();
    m_io->close(m_fd);
    m_fd = -1;
    m_width = m_height = m_bytesPerLine = 0;
    m_frameBytes = 0;
}

int LoopbackWriter::streamOn() {
    int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    if (m_io->ioctl(m_fd, VIDIOC_STREAMON, &type) == 0) {
        m_streaming = true;
        return 0;
    }
    // Older loopback modules take frames through write() without the request; only a device
    // that is gone or taken by another writer is a failure here.
    if (errno == ENODEV || errno == EBUSY)
        return -1;
    // m_streaming stays false here, so streamOff() later sends no stop request.
    return 0;
}

void LoopbackWriter::streamOff() {
    if (!m_streaming)
        return;
    int type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
    m_io->ioctl(m_fd, VIDIOC_STREAMOFF, &type);
    m_streaming = false;
}

// The driver may change what was asked, so its answer is what counts. The fields change only once
// the whole answer is accepted.
bool LoopbackWriter::adopt(const void *answer) {
    const v4l2_pix_format &pix = static_cast<const v4l2_format *>(answer)->fmt.pix;
    const int width = static_cast<int>(pix.width);
    const int height = static_cast<int>(pix.height);
    if (pix.pixelformat != V4L2_PIX_FMT_YUYV || width <= 0 || height <= 0 || width > kMaxSide ||
        height > kMaxSide || width % 2 != 0)
        return false;
    // A driver may pad rows but never shorten them.
    const int rowBytes = width * 2;
    // For a width of 1280 a row needs 2560 bytes: answers from 2560 to 5120 are kept, while 0 or
    // 6000 falls back to 2560.
    const int bytesPerLine =
        pix.bytesperline >= static_cast<__u32>(rowBytes) && pix.bytesperline <= 2u * rowBytes
            ? static_cast<int>(pix.bytesperline)
            : rowBytes;
    m_width = width;
    m_height = height;
    m_bytesPerLine = bytesPerLine;
    m_frameBytes = static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height);
    return true;
}

int LoopbackWriter::negotiate(int width, int height) {
    if (m_fd < 0) {
        errno = EBADF;
        return -1;
    }
    if (width <= 0 || height <= 0 || width % 2 != 0 || width > kMaxSide || height > kMaxSide) {
        errno = EINVAL;
        return -1;
    }
    // v4l2loopback fixes the format while the output streams; stopping frees it.
    streamOff();
    v4l2_format format = outputFormat(width, height);
    int error = tryFormat(VIDIOC_S_FMT, &format);
    if (error == 0)
        return 0;
    if (error != ENODEV) {
        // A reader that holds the device keeps its size: go on at that size.
        v4l2_format current{};
        current.type = V4L2_BUF_TYPE_VIDEO_OUTPUT;
        error = tryFormat(VIDIOC_G_FMT, &current);
        if (error == 0)
            return 0;
    }
    // With m_frameBytes at zero, writeFrame() refuses with EBADF until a later negotiate()
    // succeeds.
    m_width = m_height = m_bytesPerLine = 0;
    m_frameBytes = 0;
    errno = error;
    return -1;
}

// Both requests leave the driver's format in the same struct, which adopt() then reads. An
// unusable answer becomes EINVAL, so after VIDIOC_S_FMT negotiate() still tries the current
// format.
int LoopbackWriter::tryFormat(unsigned long request, void *format) {
    if (m_io->ioctl(m_fd, request, format) != 0)
        return errno;
    if (!adopt(format))
        return EINVAL;
    return streamOn() == 0 ? 0 : errno;
}

int LoopbackWriter::writeFrame(const unsigned char *frame) {
    if (m_fd < 0 || m_frameBytes == 0) {
        errno = EBADF;
        return -1;
    }
    if (m_io->write(m_fd, frame, m_frameBytes) >= 0)
        return 0;
    // EAGAIN means the device was not ready: the frame is dropped and the caller carries on.
    return errno == EAGAIN ? 0 : -1;
}
