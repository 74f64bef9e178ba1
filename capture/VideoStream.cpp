/*
 * Runs one camera from opening to release. open() negotiates a format, then maps and queues the
 * driver's buffers; start() switches streaming on and launches run(), which takes filled buffers,
 * converts them and passes the picture to the callback until a stop or a failure. close() undoes
 * all of this and also cleans up after a partly failed open(). The formats and buffers are set
 * before the thread starts and cleared after it is joined, so the thread reads them without a
 * lock; the stop flag and stall time-out are atomic.
 */
#include "capture/VideoStream.h"

#include "capture/CSampleGrabberCB.h"
#include "capture/VideoDeviceCatalog.h"
#include "capture/VideoIo.h"
#include "platform/Log.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <libv4l-plugin.h>
#include <libv4lconvert.h>

namespace {

// Only a request: the driver may grant another number, and mapBuffers works with what it gets.
constexpr std::uint32_t kBufferCount = 4;
constexpr int kWaitSliceMs = 50; // how quickly the thread notices a stop request
constexpr std::uint32_t kFramesPerSecond = 15;

// The converter reaches the device through the same seam as everything else.
int seamIoctl(void *priv, int fd, unsigned long request, void *arg) {
    return static_cast<VideoIo *>(priv)->ioctl(fd, request, arg);
}
// Frames arrive through mapped buffers, so the converter's read and write entries just refuse, in
// the manner of the system calls.
ssize_t seamNoRead(void *, int, void *, size_t) {
    errno = EINVAL;
    return -1;
}
ssize_t seamNoWrite(void *, int, const void *, size_t) {
    errno = EINVAL;
    return -1;
}
// The private pointer is the caller's VideoIo, so there is nothing to free here.
void seamClose(void *) {}

// Filled by position: init, close, ioctl, read, write, then the reserved entries. init stays null
// because the private pointer is handed over when the converter is created.
const libv4l_dev_ops kSeamOps = {nullptr, seamClose, seamIoctl, seamNoRead, seamNoWrite, nullptr,
                                 nullptr, nullptr,   nullptr,   nullptr,    nullptr,     nullptr};

// Reads errno, so it belongs right after the failed call, before another call can replace the
// value.
void logErrno(const char *what) {
    writeLog(std::string("camera: ") + what + ": " + std::strerror(errno));
}

} // namespace

VideoStream::~VideoStream() {
    close();
}

// An earlier stream is closed first. Only a pointer to io is kept, so io must outlive the open
// stream.
int VideoStream::open(VideoIo &io, const std::string &path, int width, int height) {
    close();
    m_io = &io;
    m_fd = io.open(path);
    if (m_fd < 0) {
        logErrno("cannot open the device");
        return -1;
    }
    // Created before negotiate(), which may have to ask the converter for a readable source
    // format.
    m_converter = v4lconvert_create_with_dev_ops(m_fd, &io, &kSeamOps);
    if (m_converter == nullptr || negotiate(width, height) != 0 || mapBuffers() != 0) {
        close();
        return -1;
    }
    return 0;
}

// Settles format, frame rate and picture buffers in that order, since the buffer sizes depend on
// the format the device finally accepts. On failure it releases nothing itself; open() calls
// close() for that.
int VideoStream::negotiate(int width, int height) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    const std::uint32_t exact = VideoDeviceCatalog::formatForSize(*m_io, m_fd, width, height);
    if (exact != 0) {
        format.fmt.pix.width = static_cast<std::uint32_t>(width);
        format.fmt.pix.height = static_cast<std::uint32_t>(height);
        format.fmt.pix.pixelformat = exact;
        format.fmt.pix.field = V4L2_FIELD_ANY;
    } else {
        // Nothing offers the size: the device keeps its own. A format the layer does not use
        // is exchanged for the one the converter would read at that size.
        if (m_io->ioctl(m_fd, VIDIOC_G_FMT, &format) != 0) {
            logErrno("cannot read the device format");
            return -1;
        }
        if (!VideoDeviceCatalog::isPreferredFormat(format.fmt.pix.pixelformat)) {
            // wanted describes the picture after conversion, and format receives what the device
            // has to send for it.
            v4l2_format wanted = format;
            wanted.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
            // Without a source it can read, the converter answers with an empty format.
            if (v4lconvert_try_format(m_converter, &wanted, &format) != 0 ||
                wanted.fmt.pix.pixelformat != V4L2_PIX_FMT_BGR24 ||
                format.fmt.pix.pixelformat == 0 || format.fmt.pix.width == 0) {
                writeLog("camera: the device offers no usable format");
                return -1;
            }
        }
        writeLog("camera: the requested size is not offered; the device keeps " +
                 std::to_string(format.fmt.pix.width) + "x" +
                 std::to_string(format.fmt.pix.height));
    }
    if (m_io->ioctl(m_fd, VIDIOC_S_FMT, &format) != 0) {
        logErrno("cannot set the format");
        return -1;
    }
    // VIDIOC_S_FMT writes back what the device really set, which can differ from the request.
    // Everything below uses that answer.
    m_source = format;
    const std::uint32_t w = format.fmt.pix.width;
    const std::uint32_t h = format.fmt.pix.height;
    // The limit also keeps the arithmetic in range: 8192 x 8192 x 3 is 201326592 bytes, which fits
    // the int that run() uses for the frame size.
    if (w == 0 || h == 0 || w > 8192 || h > 8192) {
        writeLog("camera: the device answered an unusable frame size");
        return -1;
    }

    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The rate is optional. A device that cannot set it, or refuses 1/15 s per frame, still opens
    // at its own pace.
    if (m_io->ioctl(m_fd, VIDIOC_G_PARM, &parm) == 0 &&
        (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
        parm.parm.capture.timeperframe.numerator = 1;
        parm.parm.capture.timeperframe.denominator = kFramesPerSecond;
        if (m_io->ioctl(m_fd, VIDIOC_S_PARM, &parm) != 0)
            logErrno("cannot set the frame rate");
    }

    m_target = m_source;
    m_target.fmt.pix.pixelformat = V4L2_PIX_FMT_BGR24;
    // Rows are packed without padding: 640 x 480 gives 1920 bytes per row and 921600 per frame.
    m_target.fmt.pix.bytesperline = w * 3;
    m_target.fmt.pix.sizeimage = w * h * 3;
    m_ownConversion = m_frameConverter.prepare(m_source.fmt.pix);
    // The top-down picture is needed only on the libv4lconvert route. m_bottomUp is allocated
    // either way, because the callback may offer no target for a frame.
    m_converted.assign(m_ownConversion ? 0 : m_target.fmt.pix.sizeimage, 0);
    m_bottomUp.assign(m_target.fmt.pix.sizeimage, 0);
    return 0;
}

// Maps the granted buffers and queues each one, so the device has somewhere to write as soon as
// streaming starts.
int VideoStream::mapBuffers() {
    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (m_io->ioctl(m_fd, VIDIOC_REQBUFS, &request) != 0) {
        logErrno("cannot get capture buffers");
        return -1;
    }
    // With a single buffer the device would have none to fill while a frame is being read.
    if (request.count < 2) {
        writeLog("camera: the device grants too few buffers");
        return -1;
    }
    for (std::uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (m_io->ioctl(m_fd, VIDIOC_QUERYBUF, &buffer) != 0) {
            logErrno("cannot query a capture buffer");
            return -1;
        }
        void *start = m_io->mmap(m_fd, buffer.length, buffer.m.offset);
        if (start == nullptr) {
            logErrno("cannot map a capture buffer");
            return -1;
        }
        // Stored before queueing, so that close() unmaps it even if VIDIOC_QBUF fails. The
        // position equals the driver's index, which run() relies on to find the memory.
        m_buffers.push_back({start, buffer.length});
        if (m_io->ioctl(m_fd, VIDIOC_QBUF, &buffer) != 0) {
            logErrno("cannot queue a capture buffer");
            return -1;
        }
    }
    return 0;
}

// A thread that ended after a failure stays joinable, so a restart needs close() and open() first.
int VideoStream::start(CSampleGrabberCB *callback, std::function<void()> onFailure) {
    if (!isOpen() || m_thread.joinable())
        return -1;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (m_io->ioctl(m_fd, VIDIOC_STREAMON, &type) != 0) {
        logErrno("cannot start streaming");
        return -1;
    }
    // Tells close() that a VIDIOC_STREAMOFF is due.
    m_streaming = true;
    m_callback = callback;
    m_onFailure = std::move(onFailure);
    m_stop = false;
    // Launched last, because run() reads the callback, the failure handler and the stop flag from
    // its first moments.
    m_thread = std::thread(&VideoStream::run, this);
    return 0;
}

// Each pass waits at most one slice, takes one buffer, converts it, gives it back and then
// delivers the picture. failure stays null on a requested stop, so onFailure is called only when
// the device ended the loop.
void VideoStream::run() {
    platform::nameThisThread("vh-camera-read");
    using Clock = std::chrono::steady_clock;
    const std::size_t rowBytes = m_target.fmt.pix.bytesperline;
    const std::size_t rows = m_target.fmt.pix.height;
    const int frameBytes = static_cast<int>(m_target.fmt.pix.sizeimage);
    // Only frames that could be read count as delivered: a device that sends nothing but
    // damaged frames has failed as much as one that sends nothing.
    Clock::time_point lastFrame = Clock::now();
    const char *failure = nullptr;

    while (!m_stop) {
        if (Clock::now() - lastFrame > std::chrono::milliseconds(m_stallTimeoutMs.load())) {
            failure = "the device delivers no more frames";
            break;
        }
        const int ready = m_io->waitFrame(m_fd, kWaitSliceMs);
        // A stop that came during the wait wins over its result, so closing is not reported as a
        // device failure.
        if (m_stop)
            break;
        if (ready < 0) {
            failure = "the device stopped answering";
            break;
        }
        if (ready == 0)
            continue;
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (m_io->ioctl(m_fd, VIDIOC_DQBUF, &buffer) != 0) {
            // The node is opened without blocking, so EAGAIN means no buffer is ready after all,
            // and the loop waits again.
            if (errno == EAGAIN)
                continue;
            failure = "a frame could not be taken from the device";
            break;
        }
        bool converted = false;
        bool direct = false; // converted straight into the callback's own frame
        bool turned = false; // and turned left-right on the way
        // A buffer with the error flag or an unknown index is not read, but still goes back to the
        // driver below.
        if (!(buffer.flags & V4L2_BUF_FLAG_ERROR) && buffer.index < m_buffers.size()) {
            // Trimmed to the mapped length, so a too large bytesused cannot lead the converters
            // past the mapping.
            const std::uint32_t used =
                std::min<std::uint32_t>(buffer.bytesused, m_buffers[buffer.index].length);
            const auto *data = static_cast<unsigned char *>(m_buffers[buffer.index].start);
            // Asked for every frame, so the route may change while streaming. Null selects the
            // 24-bit picture.
            unsigned char *target =
                m_ownConversion ? m_callback->convertTarget(width(), height()) : nullptr;
            if (target != nullptr) {
                direct = true;
                // A mirror that turns the picture first is drawn by the conversion itself.
                turned = m_frameConverter.canTurn() && m_callback->wantsTurnedFrames();
                converted = m_frameConverter.convert(data, used, target,
                                                     CameraFrameConverter::Layout::Bgra32, turned);
            } else if (m_ownConversion) {
                converted = m_frameConverter.convert(data, used, m_bottomUp.data());
            } else {
                // A result other than the full frame size, including the -1 of an error, counts as
                // a damaged frame.
                converted =
                    v4lconvert_convert(m_converter, &m_source, &m_target,
                                       const_cast<unsigned char *>(data), static_cast<int>(used),
                                       m_converted.data(), frameBytes) == frameBytes;
                // Turns the picture over row by row: with 480 rows, output row 0 comes from row
                // 479.
                for (std::size_t row = 0; converted && row < rows; ++row) {
                    std::memcpy(m_bottomUp.data() + row * rowBytes,
                                m_converted.data() + (rows - 1 - row) * rowBytes, rowBytes);
                }
            }
        }
        // Hand the buffer back before the callback so the device can fill it meanwhile.
        if (m_io->ioctl(m_fd, VIDIOC_QBUF, &buffer) != 0) {
            failure = "a buffer could not be handed back to the device";
            break;
        }
        if (!converted)
            continue; // a damaged frame is skipped like the device dropped it
        lastFrame = Clock::now();
        // Seconds as a fraction: 12 s and 500000 us give 12.5.
        const double sampleTime = static_cast<double>(buffer.timestamp.tv_sec) +
                                  static_cast<double>(buffer.timestamp.tv_usec) / 1e6;
        if (direct)
            m_callback->deliverConverted(sampleTime, width(), height(), turned);
        else
            m_callback->BufferCB(sampleTime, m_bottomUp.data(), frameBytes);
    }
    if (failure != nullptr) {
        writeLog(std::string("camera: ") + failure);
        if (m_onFailure)
            m_onFailure();
    }
}

void VideoStream::close() {
    m_stop = true;
    if (isStreamThread())
        return; // the thread cannot wait for itself; it ends at once and its owner closes
    // Joined before anything is released, since the thread uses the descriptor, mappings and
    // converter. This also collects a thread that ended by itself.
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd < 0)
        return;
    if (m_streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        m_io->ioctl(m_fd, VIDIOC_STREAMOFF, &type);
        m_streaming = false;
    }
    for (const MappedBuffer &buffer : m_buffers)
        m_io->munmap(buffer.start, buffer.length);
    // A count of zero asks the driver to free its buffers. It follows the unmapping because a
    // driver may refuse while buffers are still mapped.
    if (!m_buffers.empty()) {
        v4l2_requestbuffers release{};
        release.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        release.memory = V4L2_MEMORY_MMAP;
        m_io->ioctl(m_fd, VIDIOC_REQBUFS, &release);
    }
    m_buffers.clear();
    if (m_converter != nullptr) {
        v4lconvert_destroy(m_converter);
        m_converter = nullptr;
    }
    // The descriptor goes last, after the requests and the converter that work on it.
    m_io->close(m_fd);
    m_fd = -1;
    m_source = {};
    m_target = {};
    m_callback = nullptr;
    m_onFailure = nullptr;
}
