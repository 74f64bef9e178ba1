#include "capture/FileCameraVideoIo.h"

#include "capture/FileFrameSource.h"
#include "capture/SystemVideoIo.h"
#include "platform/ThreadName.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kOffsetShift = 24; // buffer i is mapped at offset i << 24
constexpr std::uint32_t kMinBuffers = 2;
constexpr std::uint32_t kMaxBuffers = 8;
constexpr std::uint32_t kRates[] = {30, 15}; // frames per second, fastest first as uvcvideo lists
constexpr std::uint32_t kLargestOwnSize = 4096;
constexpr std::uint32_t kSmallestOwnSize = 16;

int failWith(int error) {
    errno = error;
    return -1;
}

void copyField(unsigned char *field, std::size_t size, const std::string &text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

// "File camera (<file name>)" within the 31 bytes of a card name, cut between characters.
std::string cardNameFor(const std::string &file) {
    std::string name = std::filesystem::path(file).filename().string();
    for (char &c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    const std::string prefix = "File camera (";
    const std::string suffix = ")";
    const std::string ellipsis = "\xE2\x80\xA6";
    const std::size_t room = sizeof(v4l2_capability::card) - 1 - prefix.size() - suffix.size();
    if (name.size() > room) {
        std::size_t cut = room - ellipsis.size();
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name = name.substr(0, cut) + ellipsis;
    }
    return prefix + name + suffix;
}

} // namespace

std::shared_ptr<FileCameraVideoIo> FileCameraVideoIo::create(std::shared_ptr<VideoIo> inner,
                                                             const std::string &file,
                                                             std::string *error) {
    auto source = std::make_unique<FileFrameSource>();
    std::string why;
    if (source->open(file, &why) != 0) {
        if (error != nullptr)
            *error = why;
        return nullptr;
    }
    if (!inner)
        inner = std::make_shared<SystemVideoIo>();
    return std::shared_ptr<FileCameraVideoIo>(
        new FileCameraVideoIo(std::move(inner), std::move(source), file));
}

FileCameraVideoIo::FileCameraVideoIo(std::shared_ptr<VideoIo> inner,
                                     std::unique_ptr<FileFrameSource> source,
                                     const std::string &file)
    : m_inner(std::move(inner)), m_source(std::move(source)), m_cardName(cardNameFor(file)) {
    // The usual sizes, so that the program finds its own, and the file's, when it is sensible.
    m_sizes = {{640, 480}, {1280, 720}};
    const auto ownWidth = static_cast<std::uint32_t>(m_source->width()) & ~1u;
    const auto ownHeight = static_cast<std::uint32_t>(m_source->height());
    const bool sensible = ownWidth >= kSmallestOwnSize && ownHeight >= kSmallestOwnSize &&
                          ownWidth <= kLargestOwnSize && ownHeight <= kLargestOwnSize;
    const bool known = std::any_of(m_sizes.begin(), m_sizes.end(), [&](const Size &s) {
        return s.width == ownWidth && s.height == ownHeight;
    });
    if (sensible && !known)
        m_sizes.push_back({ownWidth, ownHeight});
    std::sort(m_sizes.begin(), m_sizes.end(), [](const Size &a, const Size &b) {
        return std::uint64_t(a.width) * a.height < std::uint64_t(b.width) * b.height;
    });
}

FileCameraVideoIo::~FileCameraVideoIo() {
    stopProducer();
    for (const int fd : m_handles)
        ::close(fd);
}

int FileCameraVideoIo::framesProduced() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_framesProduced;
}

bool FileCameraVideoIo::owns(int fd) {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_handles.count(fd) != 0;
}

std::vector<std::string> FileCameraVideoIo::listNodes() {
    std::vector<std::string> nodes = m_inner->listNodes();
    nodes.push_back(kNodePath); // after the real cameras, so they keep their places
    return nodes;
}

int FileCameraVideoIo::open(const std::string &path) {
    if (path != kNodePath)
        return m_inner->open(path);
    // A real descriptor keeps the numbers apart from the inner devices' and harmless to anyone
    // who inspects them.
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return -1;
    std::lock_guard<std::mutex> hold(m_lock);
    m_handles.insert(fd);
    return fd;
}

int FileCameraVideoIo::close(int fd) {
    if (!owns(fd))
        return m_inner->close(fd);
    std::lock_guard<std::mutex> control(m_controlLock);
    bool owner;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_handles.count(fd) == 0)
            return failWith(EBADF);
        owner = m_owner == fd;
    }
    if (owner)
        stopProducer();
    std::lock_guard<std::mutex> hold(m_lock);
    if (owner) {
        m_owner = -1;
        m_streaming = false;
        m_queued.clear();
        m_done.clear();
        const bool mapped = std::any_of(m_buffers.begin(), m_buffers.end(),
                                        [](const Buffer &b) { return b.mapped; });
        if (!mapped)
            m_buffers.clear(); // otherwise they go with their last mapping
    }
    m_handles.erase(fd);
    ::close(fd);
    m_changed.notify_all();
    return 0;
}

int FileCameraVideoIo::ioctl(int fd, unsigned long request, void *arg) {
    if (!owns(fd))
        return m_inner->ioctl(fd, request, arg);
    if (arg == nullptr)
        return failWith(EFAULT); // every request this device answers takes an argument
    std::lock_guard<std::mutex> control(m_controlLock);
    if (request == VIDIOC_STREAMON || request == VIDIOC_STREAMOFF) {
        if (*static_cast<const int *>(arg) != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return failWith(EINVAL);
        return request == VIDIOC_STREAMON ? startStreaming(fd) : stopStreaming(fd);
    }
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_handles.count(fd) == 0)
        return failWith(EBADF);
    return dispatch(fd, request, arg);
}

int FileCameraVideoIo::dispatch(int fd, unsigned long request, void *arg) {
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto *caps = static_cast<v4l2_capability *>(arg);
        std::memset(caps, 0, sizeof(*caps));
        copyField(caps->driver, sizeof(caps->driver), "vh-file-camera");
        copyField(caps->card, sizeof(caps->card), m_cardName);
        copyField(caps->bus_info, sizeof(caps->bus_info), "platform:vh-file-camera");
        caps->version = 0x060100;
        caps->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        caps->capabilities = caps->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto *desc = static_cast<v4l2_fmtdesc *>(arg);
        if (desc->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc->index != 0)
            return failWith(EINVAL);
        desc->flags = 0;
        desc->pixelformat = V4L2_PIX_FMT_YUYV;
        copyField(desc->description, sizeof(desc->description), "YUYV 4:2:2");
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto *entry = static_cast<v4l2_frmsizeenum *>(arg);
        if (entry->pixel_format != V4L2_PIX_FMT_YUYV || entry->index >= m_sizes.size())
            return failWith(EINVAL);
        entry->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        entry->discrete.width = m_sizes[entry->index].width;
        entry->discrete.height = m_sizes[entry->index].height;
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto *entry = static_cast<v4l2_frmivalenum *>(arg);
        const bool offered = std::any_of(m_sizes.begin(), m_sizes.end(), [&](const Size &s) {
            return s.width == entry->width && s.height == entry->height;
        });
        if (entry->pixel_format != V4L2_PIX_FMT_YUYV || !offered ||
            entry->index >= std::size(kRates))
            return failWith(EINVAL);
        entry->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        entry->discrete.numerator = 1;
        entry->discrete.denominator = kRates[entry->index];
        return 0;
    }
    case VIDIOC_G_FMT: {
        auto *format = static_cast<v4l2_format *>(arg);
        if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
            return failWith(EINVAL);
        format->fmt.pix.width = m_size.width;
        format->fmt.pix.height = m_size.height;
        format->fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        return setFormat(fd, arg, false);
    }
    case VIDIOC_TRY_FMT:
        return setFormat(fd, arg, false);
    case VIDIOC_S_FMT:
        return setFormat(fd, arg, true);
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM:
        if (request == VIDIOC_S_PARM)
            return setRate(fd, arg);
        return setRate(-1, arg);
    case VIDIOC_REQBUFS:
        return requestBuffers(fd, arg);
    case VIDIOC_QUERYBUF: {
        auto *buffer = static_cast<v4l2_buffer *>(arg);
        if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->index >= m_buffers.size())
            return failWith(EINVAL);
        describeBuffer(buffer->index, arg);
        return 0;
    }
    case VIDIOC_QBUF: {
        auto *buffer = static_cast<v4l2_buffer *>(arg);
        const std::uint32_t index = buffer->index;
        const auto waiting = [&](const std::deque<std::uint32_t> &list) {
            return std::find(list.begin(), list.end(), index) != list.end();
        };
        if (m_owner != fd)
            return failWith(EBUSY);
        if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->memory != V4L2_MEMORY_MMAP ||
            index >= m_buffers.size() || waiting(m_queued) || waiting(m_done))
            return failWith(EINVAL);
        m_queued.push_back(index);
        describeBuffer(index, arg);
        m_changed.notify_all();
        return 0;
    }
    case VIDIOC_DQBUF:
        if (m_owner != fd)
            return failWith(EBUSY);
        return dequeue(arg);
    case VIDIOC_ENUMINPUT: {
        auto *input = static_cast<v4l2_input *>(arg);
        if (input->index != 0)
            return failWith(EINVAL);
        const std::uint32_t index = input->index;
        std::memset(input, 0, sizeof(*input));
        input->index = index;
        copyField(input->name, sizeof(input->name), "Camera 1");
        input->type = V4L2_INPUT_TYPE_CAMERA;
        return 0;
    }
    case VIDIOC_G_INPUT:
        *static_cast<int *>(arg) = 0;
        return 0;
    case VIDIOC_S_INPUT:
        return *static_cast<const int *>(arg) == 0 ? 0 : failWith(EINVAL);
    case VIDIOC_QUERYCTRL:
    case VIDIOC_QUERY_EXT_CTRL:
    case VIDIOC_QUERYMENU:
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL:
    case VIDIOC_G_EXT_CTRLS:
    case VIDIOC_S_EXT_CTRLS:
    case VIDIOC_TRY_EXT_CTRLS:
        return failWith(EINVAL); // a camera without controls
    default:
        return failWith(ENOTTY);
    }
}

int FileCameraVideoIo::setFormat(int fd, void *arg, bool apply) {
    auto *request = static_cast<v4l2_format *>(arg);
    if (request->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return failWith(EINVAL);
    if (apply && ((m_owner != -1 && m_owner != fd) || m_streaming || !m_buffers.empty()))
        return failWith(EBUSY);
    // The offered size nearest to the request, measured as uvcvideo does: the area the two
    // do not share. Every pixel format is answered with the one the camera has.
    const std::uint32_t width = request->fmt.pix.width;
    const std::uint32_t height = request->fmt.pix.height;
    Size best = m_sizes.front();
    std::uint64_t bestDistance = UINT64_MAX;
    for (const Size &size : m_sizes) {
        const std::uint64_t overlap =
            std::uint64_t(std::min(width, size.width)) * std::min(height, size.height);
        const std::uint64_t distance =
            std::uint64_t(width) * height + std::uint64_t(size.width) * size.height - 2 * overlap;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = size;
        }
    }
    std::memset(&request->fmt, 0, sizeof(request->fmt));
    v4l2_pix_format &pix = request->fmt.pix;
    pix.width = best.width;
    pix.height = best.height;
    pix.pixelformat = V4L2_PIX_FMT_YUYV;
    pix.field = V4L2_FIELD_NONE;
    pix.bytesperline = best.width * 2;
    pix.sizeimage = best.width * best.height * 2;
    pix.colorspace = V4L2_COLORSPACE_SRGB;
    pix.ycbcr_enc = V4L2_YCBCR_ENC_601;
    pix.quantization = V4L2_QUANTIZATION_FULL_RANGE;
    if (apply) {
        m_owner = fd;
        m_size = best;
    }
    return 0;
}

// fd is the asking handle for VIDIOC_S_PARM, -1 for VIDIOC_G_PARM.
int FileCameraVideoIo::setRate(int fd, void *arg) {
    auto *parm = static_cast<v4l2_streamparm *>(arg);
    if (parm->type != V4L2_BUF_TYPE_VIDEO_CAPTURE)
        return failWith(EINVAL);
    if (fd != -1) {
        if ((m_owner != -1 && m_owner != fd) || m_streaming)
            return failWith(EBUSY);
        const v4l2_fract asked = parm->parm.capture.timeperframe;
        if (asked.numerator != 0 && asked.denominator != 0) {
            const double wanted = static_cast<double>(asked.numerator) / asked.denominator;
            double bestGap = 1e9;
            for (const std::uint32_t rate : kRates) {
                const double gap = std::abs(1.0 / rate - wanted);
                if (gap < bestGap) {
                    bestGap = gap;
                    m_rate = rate;
                }
            }
        }
    }
    std::memset(&parm->parm, 0, sizeof(parm->parm));
    parm->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
    parm->parm.capture.timeperframe.numerator = 1;
    parm->parm.capture.timeperframe.denominator = m_rate;
    return 0;
}

int FileCameraVideoIo::requestBuffers(int fd, void *arg) {
    auto *request = static_cast<v4l2_requestbuffers *>(arg);
    if (request->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || request->memory != V4L2_MEMORY_MMAP)
        return failWith(EINVAL);
    if ((m_owner != -1 && m_owner != fd) || m_streaming)
        return failWith(EBUSY);
    if (std::any_of(m_buffers.begin(), m_buffers.end(), [](const Buffer &b) { return b.mapped; }))
        return failWith(EBUSY); // the driver keeps buffers while anyone maps them
    m_buffers.clear();
    m_queued.clear();
    m_done.clear();
    request->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP;
    if (request->count == 0) {
        m_owner = -1;
        return 0;
    }
    m_owner = fd;
    request->count = std::min(std::max(request->count, kMinBuffers), kMaxBuffers);
    m_buffers.resize(request->count);
    for (Buffer &buffer : m_buffers)
        buffer.data.assign(std::size_t(m_size.width) * m_size.height * 2, 0);
    return 0;
}

void FileCameraVideoIo::describeBuffer(std::uint32_t index, void *arg) const {
    auto *buffer = static_cast<v4l2_buffer *>(arg);
    const Buffer &own = m_buffers[index];
    const auto waiting = [&](const std::deque<std::uint32_t> &list) {
        return std::find(list.begin(), list.end(), index) != list.end();
    };
    const auto sinceStart =
        std::chrono::duration_cast<std::chrono::microseconds>(own.filled.time_since_epoch());
    std::memset(buffer, 0, sizeof(*buffer));
    buffer->index = index;
    buffer->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer->memory = V4L2_MEMORY_MMAP;
    buffer->flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_SOE;
    if (own.mapped)
        buffer->flags |= V4L2_BUF_FLAG_MAPPED;
    if (waiting(m_queued))
        buffer->flags |= V4L2_BUF_FLAG_QUEUED;
    if (waiting(m_done))
        buffer->flags |= V4L2_BUF_FLAG_DONE;
    buffer->field = V4L2_FIELD_NONE;
    buffer->bytesused = own.bytesUsed;
    buffer->sequence = own.sequence;
    buffer->timestamp.tv_sec = static_cast<long>(sinceStart.count() / 1000000);
    buffer->timestamp.tv_usec = static_cast<long>(sinceStart.count() % 1000000);
    buffer->length = static_cast<std::uint32_t>(own.data.size());
    buffer->m.offset = index << kOffsetShift;
}

int FileCameraVideoIo::dequeue(void *arg) {
    auto *buffer = static_cast<v4l2_buffer *>(arg);
    if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->memory != V4L2_MEMORY_MMAP ||
        !m_streaming)
        return failWith(EINVAL);
    if (m_done.empty())
        return failWith(m_failed ? EIO : EAGAIN);
    const std::uint32_t index = m_done.front();
    m_done.pop_front();
    describeBuffer(index, arg);
    buffer->flags |= V4L2_BUF_FLAG_DONE; // taken, as the driver reports it
    return 0;
}

int FileCameraVideoIo::startStreaming(int fd) {
    std::uint32_t width, height;
    std::chrono::microseconds interval{};
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_handles.count(fd) == 0)
            return failWith(EBADF);
        if (m_owner != fd)
            return failWith(EBUSY);
        if (m_buffers.empty())
            return failWith(EINVAL);
        if (m_streaming)
            return 0;
        m_streaming = true;
        m_failed = false;
        m_stopProducer = false;
        m_sequence = 0; // counted from every start, as drivers do
        width = m_size.width;
        height = m_size.height;
        interval = std::chrono::microseconds(1000000 / m_rate);
    }
    m_producer = std::thread(&FileCameraVideoIo::produce, this, width, height, interval);
    return 0;
}

int FileCameraVideoIo::stopStreaming(int fd) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_handles.count(fd) == 0)
            return failWith(EBADF);
        if (m_owner != fd)
            return failWith(EBUSY);
    }
    stopProducer();
    std::lock_guard<std::mutex> hold(m_lock);
    m_streaming = false;
    m_queued.clear();
    m_done.clear();
    m_changed.notify_all();
    return 0;
}

// Called with m_controlLock held and m_lock free: the producer needs m_lock to finish.
void FileCameraVideoIo::stopProducer() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stopProducer = true;
        m_changed.notify_all();
    }
    if (m_producer.joinable())
        m_producer.join();
}

void FileCameraVideoIo::produce(std::uint32_t width, std::uint32_t height,
                                std::chrono::microseconds interval) {
    platform::nameThisThread("vh-file-camera");
    // Each picture is decoded ahead of its time, outside the lock, so that it is on time and
    // the other calls never wait for a decoder.
    std::vector<unsigned char> picture(std::size_t(width) * height * 2);
    const double step = std::chrono::duration<double>(interval).count();
    bool readable = m_source->rewind() == 0;
    double playTime = 0;
    Clock::time_point due = Clock::now() + interval;
    for (;;) {
        if (readable) {
            readable = m_source->pictureAt(playTime, picture.data(), static_cast<int>(width),
                                           static_cast<int>(height)) == 0;
        }
        std::unique_lock<std::mutex> hold(m_lock);
        if (!readable) {
            m_failed = true; // a poll reports the error, as for a camera that is gone
            m_changed.notify_all();
            return;
        }
        if (m_changed.wait_until(hold, due, [this] { return m_stopProducer; }))
            return;
        ++m_framesProduced;
        const std::uint32_t sequence = m_sequence++;
        // Without a buffer to fill the frame is dropped, as a camera drops it.
        if (!m_queued.empty()) {
            const std::uint32_t index = m_queued.front();
            m_queued.pop_front();
            Buffer &buffer = m_buffers[index];
            const std::size_t used = std::min(buffer.data.size(), picture.size());
            std::memcpy(buffer.data.data(), picture.data(), used);
            buffer.bytesUsed = static_cast<std::uint32_t>(used);
            buffer.sequence = sequence;
            buffer.filled = Clock::now();
            m_done.push_back(index);
            m_changed.notify_all();
        }
        hold.unlock();
        playTime += step;
        due += interval;
        // Far behind (a slow decoder, a busy machine): keep the pace from now on, no burst.
        const Clock::time_point now = Clock::now();
        if (due + interval < now)
            due = now;
    }
}

int FileCameraVideoIo::waitFrame(int fd, int timeoutMs) {
    if (!owns(fd))
        return m_inner->waitFrame(fd, timeoutMs);
    std::unique_lock<std::mutex> hold(m_lock);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (m_handles.count(fd) == 0 || m_owner != fd || !m_streaming)
            return -1;
        if (!m_done.empty())
            return 1;
        if (m_failed)
            return -1;
        if (m_changed.wait_until(hold, deadline) == std::cv_status::timeout)
            return m_done.empty() ? 0 : 1;
    }
}

void *FileCameraVideoIo::mmap(int fd, std::size_t length, std::uint32_t offset) {
    if (!owns(fd))
        return m_inner->mmap(fd, length, offset);
    std::lock_guard<std::mutex> hold(m_lock);
    const std::uint32_t index = offset >> kOffsetShift;
    if ((offset & ((1u << kOffsetShift) - 1)) != 0 || index >= m_buffers.size() || length == 0 ||
        length > m_buffers[index].data.size()) {
        errno = EINVAL;
        return nullptr;
    }
    m_buffers[index].mapped = true;
    return m_buffers[index].data.data();
}

int FileCameraVideoIo::munmap(void *address, std::size_t length) {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        for (Buffer &buffer : m_buffers) {
            if (buffer.mapped && buffer.data.data() == address) {
                buffer.mapped = false;
                const bool anyMapped = std::any_of(m_buffers.begin(), m_buffers.end(),
                                                   [](const Buffer &b) { return b.mapped; });
                if (m_owner == -1 && !anyMapped)
                    m_buffers.clear(); // the last mapping of a closed handle's buffers
                return 0;
            }
        }
    }
    return m_inner->munmap(address, length);
}
