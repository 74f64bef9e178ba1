#include "ReplayVideoIo.h"

#include "ReplayFrames.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <linux/videodev2.h>
#include <sstream>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kOffsetShift = 24; // buffer i is mapped at offset i << 24
constexpr std::uint32_t kMaxBuffers = 8;

int failWith(int error) {
    errno = error;
    return -1;
}

void copyField(unsigned char *field, std::size_t size, const std::string &text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

Clock::duration intervalOf(const ReplayInterval &interval) {
    if (interval.denominator == 0)
        return std::chrono::milliseconds(33);
    return std::chrono::microseconds(1000000LL * interval.numerator / interval.denominator);
}

double seconds(const ReplayInterval &interval) {
    return interval.denominator == 0 ? 0.0
                                     : static_cast<double>(interval.numerator) /
                                           static_cast<double>(interval.denominator);
}

const ReplayFormat *findFormat(const ReplayDevice &device, std::uint32_t pixelFormat) {
    for (const ReplayFormat &format : device.formats) {
        if (format.pixelFormat == pixelFormat)
            return &format;
    }
    return nullptr;
}

const ReplaySize *findSize(const ReplayFormat &format, std::uint32_t width, std::uint32_t height) {
    for (const ReplaySize &size : format.sizes) {
        if (size.width == width && size.height == height)
            return &size;
    }
    return nullptr;
}

// The offered size closest to the request: the one whose area differs least from it outside
// the overlap, as uvcvideo measures it.
void nearestSize(const ReplayFormat &format, std::uint32_t &width, std::uint32_t &height) {
    if (format.stepwise) {
        const auto fit = [](std::uint32_t value, std::uint32_t min, std::uint32_t max,
                            std::uint32_t step) {
            value = std::min(std::max(value, min), max);
            return step > 1 ? min + (value - min) / step * step : value;
        };
        width = fit(width, format.minWidth, format.maxWidth, format.stepWidth);
        height = fit(height, format.minHeight, format.maxHeight, format.stepHeight);
        return;
    }
    std::uint64_t best = UINT64_MAX;
    std::uint32_t bestWidth = width, bestHeight = height;
    for (const ReplaySize &size : format.sizes) {
        const std::uint64_t overlap =
            std::uint64_t(std::min(width, size.width)) * std::min(height, size.height);
        const std::uint64_t distance =
            std::uint64_t(width) * height + std::uint64_t(size.width) * size.height - 2 * overlap;
        if (distance < best) {
            best = distance;
            bestWidth = size.width;
            bestHeight = size.height;
        }
    }
    width = bestWidth;
    height = bestHeight;
}

std::vector<ReplayInterval> intervalsOf(const ReplayDevice &device, std::uint32_t pixelFormat,
                                        std::uint32_t width, std::uint32_t height) {
    const ReplayFormat *format = findFormat(device, pixelFormat);
    if (format == nullptr)
        return {};
    if (format->stepwise)
        return {{1, 30}};
    const ReplaySize *size = findSize(*format, width, height);
    return size ? size->intervals : std::vector<ReplayInterval>();
}

std::uint32_t bytesPerLine(std::uint32_t pixelFormat, std::uint32_t width) {
    switch (pixelFormat) {
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
        return width * 3;
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
        return width * 2;
    default:
        return 0; // compressed
    }
}

} // namespace

ReplayVideoIo::ReplayVideoIo(std::vector<ReplayDevice> devices) {
    for (ReplayDevice &script : devices) {
        auto device = std::make_unique<Device>();
        device->script = std::move(script);
        State &state = device->state;
        state.pixelFormat = device->script.currentFormat;
        state.width = device->script.currentWidth;
        state.height = device->script.currentHeight;
        const auto intervals =
            intervalsOf(device->script, state.pixelFormat, state.width, state.height);
        state.interval = intervals.empty() ? ReplayInterval{1, 30} : intervals.front();
        m_devices.push_back(std::move(device));
    }
}

ReplayVideoIo::~ReplayVideoIo() {
    for (const auto &handle : m_handles)
        ::close(handle.first);
}

std::shared_ptr<ReplayVideoIo> ReplayVideoIo::fromText(const std::string &text,
                                                       std::string *error) {
    std::string why;
    std::vector<ReplayDevice> devices = parseReplay(text, &why);
    if (!why.empty()) {
        if (error != nullptr)
            *error = why;
        return nullptr;
    }
    return std::make_shared<ReplayVideoIo>(std::move(devices));
}

std::shared_ptr<ReplayVideoIo> ReplayVideoIo::fromFile(const std::string &path,
                                                       std::string *error) {
    std::ifstream file(path);
    if (!file) {
        if (error != nullptr)
            *error = "cannot read " + path;
        return nullptr;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return fromText(text.str(), error);
}

std::vector<std::string> ReplayVideoIo::listNodes() {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::string> nodes;
    for (const auto &device : m_devices) {
        if (!device->gone)
            nodes.push_back(device->script.path);
    }
    return nodes;
}

ReplayVideoIo::Device *ReplayVideoIo::deviceAt(const std::string &path) {
    for (const auto &device : m_devices) {
        if (device->script.path == path)
            return device.get();
    }
    return nullptr;
}

ReplayVideoIo::Device *ReplayVideoIo::deviceOf(int fd) {
    const auto found = m_handles.find(fd);
    return found == m_handles.end() ? nullptr : found->second;
}

int ReplayVideoIo::open(const std::string &path) {
    std::lock_guard<std::mutex> hold(m_lock);
    Device *device = deviceAt(path);
    if (device == nullptr || device->gone)
        return failWith(ENOENT);
    // A real descriptor keeps the numbers unique and harmless to anyone who inspects them.
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return -1;
    m_handles[fd] = device;
    return fd;
}

int ReplayVideoIo::close(int fd) {
    std::lock_guard<std::mutex> hold(m_lock);
    Device *device = deviceOf(fd);
    if (device == nullptr)
        return failWith(EBADF);
    m_handles.erase(fd);
    if (device->owner == fd) {
        device->owner = -1;
        device->state.streaming = false;
        device->queue.clear();
        const bool mapped = std::any_of(device->buffers.begin(), device->buffers.end(),
                                        [](const Buffer &b) { return b.mapped; });
        if (!mapped)
            device->buffers.clear();
    }
    ::close(fd);
    m_changed.notify_all();
    return 0;
}

int ReplayVideoIo::ioctl(int fd, unsigned long request, void *arg) {
    std::lock_guard<std::mutex> hold(m_lock);
    Device *device = deviceOf(fd);
    if (device == nullptr)
        return failWith(EBADF);
    if (device->gone)
        return failWith(ENODEV);
    return dispatch(fd, *device, request, arg);
}

int ReplayVideoIo::dispatch(int fd, Device &device, unsigned long request, void *arg) {
    const ReplayDevice &script = device.script;
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto *caps = static_cast<v4l2_capability *>(arg);
        std::memset(caps, 0, sizeof(*caps));
        copyField(caps->driver, sizeof(caps->driver), script.driver);
        copyField(caps->card, sizeof(caps->card), script.card);
        copyField(caps->bus_info, sizeof(caps->bus_info), script.bus);
        caps->version = 0x060100;
        caps->capabilities = script.capabilities;
        caps->device_caps = script.deviceCaps;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto *desc = static_cast<v4l2_fmtdesc *>(arg);
        if (desc->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || desc->index >= script.formats.size())
            return failWith(EINVAL);
        const ReplayFormat &format = script.formats[desc->index];
        desc->flags = format.compressed ? V4L2_FMT_FLAG_COMPRESSED : 0;
        desc->pixelformat = format.pixelFormat;
        copyField(desc->description, sizeof(desc->description), format.description);
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto *entry = static_cast<v4l2_frmsizeenum *>(arg);
        const ReplayFormat *format = findFormat(script, entry->pixel_format);
        if (format == nullptr)
            return failWith(EINVAL);
        if (format->stepwise) {
            if (entry->index != 0)
                return failWith(EINVAL);
            entry->type = V4L2_FRMSIZE_TYPE_STEPWISE;
            entry->stepwise = {format->minWidth,  format->maxWidth,  format->stepWidth,
                               format->minHeight, format->maxHeight, format->stepHeight};
            return 0;
        }
        if (entry->index >= format->sizes.size())
            return failWith(EINVAL);
        entry->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        entry->discrete.width = format->sizes[entry->index].width;
        entry->discrete.height = format->sizes[entry->index].height;
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        auto *entry = static_cast<v4l2_frmivalenum *>(arg);
        const auto intervals =
            intervalsOf(script, entry->pixel_format, entry->width, entry->height);
        if (entry->index >= intervals.size())
            return failWith(EINVAL);
        entry->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        entry->discrete.numerator = intervals[entry->index].numerator;
        entry->discrete.denominator = intervals[entry->index].denominator;
        return 0;
    }
    case VIDIOC_G_FMT: {
        auto *format = static_cast<v4l2_format *>(arg);
        if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || script.formats.empty())
            return failWith(EINVAL);
        std::memset(&format->fmt, 0, sizeof(format->fmt));
        v4l2_pix_format &pix = format->fmt.pix;
        pix.width = device.state.width;
        pix.height = device.state.height;
        pix.pixelformat = device.state.pixelFormat;
        pix.field = V4L2_FIELD_NONE;
        pix.bytesperline = bytesPerLine(pix.pixelformat, pix.width);
        pix.sizeimage = frameBytes(pix.pixelformat, pix.width, pix.height);
        pix.colorspace = V4L2_COLORSPACE_SRGB;
        return 0;
    }
    case VIDIOC_TRY_FMT:
        return setFormat(fd, device, arg, false);
    case VIDIOC_S_FMT:
        return setFormat(fd, device, arg, true);
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
        auto *parm = static_cast<v4l2_streamparm *>(arg);
        if (parm->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || script.formats.empty())
            return failWith(EINVAL);
        if (request == VIDIOC_S_PARM) {
            if (script.busy || (device.owner != -1 && device.owner != fd))
                return failWith(EBUSY);
            const v4l2_fract asked = parm->parm.capture.timeperframe;
            const double wanted = seconds({asked.numerator, asked.denominator});
            const auto intervals = intervalsOf(script, device.state.pixelFormat, device.state.width,
                                               device.state.height);
            double best = 1e9;
            for (const ReplayInterval &interval : intervals) {
                if (std::abs(seconds(interval) - wanted) < best) {
                    best = std::abs(seconds(interval) - wanted);
                    device.state.interval = interval;
                }
            }
        }
        std::memset(&parm->parm, 0, sizeof(parm->parm));
        parm->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        parm->parm.capture.timeperframe.numerator = device.state.interval.numerator;
        parm->parm.capture.timeperframe.denominator = device.state.interval.denominator;
        parm->parm.capture.readbuffers = 0;
        return 0;
    }
    case VIDIOC_REQBUFS:
        return requestBuffers(fd, device, arg);
    case VIDIOC_QUERYBUF: {
        auto *buffer = static_cast<v4l2_buffer *>(arg);
        if (buffer->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || buffer->index >= device.buffers.size())
            return failWith(EINVAL);
        buffer->length = static_cast<std::uint32_t>(device.buffers[buffer->index].data.size());
        buffer->m.offset = buffer->index << kOffsetShift;
        buffer->flags = V4L2_BUF_FLAG_MAPPED;
        buffer->memory = V4L2_MEMORY_MMAP;
        return 0;
    }
    case VIDIOC_QBUF: {
        auto *buffer = static_cast<v4l2_buffer *>(arg);
        if (device.owner != fd || buffer->index >= device.buffers.size() ||
            std::find(device.queue.begin(), device.queue.end(), buffer->index) !=
                device.queue.end())
            return failWith(EINVAL);
        device.queue.push_back(buffer->index);
        m_changed.notify_all();
        return 0;
    }
    case VIDIOC_DQBUF:
        if (device.owner != fd)
            return failWith(EINVAL);
        return dequeue(device, arg);
    case VIDIOC_STREAMON:
        if (script.busy || device.owner != fd)
            return failWith(EBUSY);
        if (device.buffers.empty())
            return failWith(EINVAL);
        if (!device.state.streaming) {
            device.state.streaming = true;
            device.nextFrame = Clock::now() + intervalOf(device.state.interval);
        }
        m_changed.notify_all();
        return 0;
    case VIDIOC_STREAMOFF:
        if (device.owner != fd)
            return failWith(EINVAL);
        device.state.streaming = false;
        device.queue.clear();
        m_changed.notify_all();
        return 0;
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

int ReplayVideoIo::setFormat(int fd, Device &device, void *arg, bool apply) {
    auto *request = static_cast<v4l2_format *>(arg);
    const ReplayDevice &script = device.script;
    if (request->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || script.formats.empty())
        return failWith(EINVAL);
    if (apply && (script.busy || device.state.streaming || !device.buffers.empty() ||
                  (device.owner != -1 && device.owner != fd)))
        return failWith(EBUSY);
    v4l2_pix_format &pix = request->fmt.pix;
    const ReplayFormat *format = findFormat(script, pix.pixelformat);
    if (format == nullptr)
        format = &script.formats.front(); // unknown formats fall back to the first
    std::uint32_t width = pix.width;
    std::uint32_t height = pix.height;
    nearestSize(*format, width, height);
    std::memset(&request->fmt, 0, sizeof(request->fmt));
    pix.width = width;
    pix.height = height;
    pix.pixelformat = format->pixelFormat;
    pix.field = V4L2_FIELD_NONE;
    pix.bytesperline = bytesPerLine(pix.pixelformat, width);
    pix.sizeimage = frameBytes(pix.pixelformat, width, height);
    pix.colorspace = V4L2_COLORSPACE_SRGB;
    if (apply) {
        device.owner = fd;
        device.state.pixelFormat = pix.pixelformat;
        device.state.width = width;
        device.state.height = height;
        const auto intervals = intervalsOf(script, pix.pixelformat, width, height);
        device.state.interval = intervals.empty() ? ReplayInterval{1, 30} : intervals.front();
        device.picture = device.damaged
                             ? std::vector<unsigned char>(1000, 0x55)
                             : ReplayFrames::encode(pix.pixelformat, static_cast<int>(width),
                                                    static_cast<int>(height));
    }
    return 0;
}

int ReplayVideoIo::requestBuffers(int fd, Device &device, void *arg) {
    auto *request = static_cast<v4l2_requestbuffers *>(arg);
    if (request->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || request->memory != V4L2_MEMORY_MMAP)
        return failWith(EINVAL);
    if (device.owner != -1 && device.owner != fd)
        return failWith(EBUSY);
    if (device.state.streaming)
        return failWith(EBUSY);
    const bool mapped = std::any_of(device.buffers.begin(), device.buffers.end(),
                                    [](const Buffer &b) { return b.mapped; });
    if (mapped)
        return failWith(EBUSY); // the driver keeps buffers while anyone maps them
    device.buffers.clear();
    device.queue.clear();
    if (request->count == 0)
        return 0;
    if (device.script.busy)
        return failWith(EBUSY);
    device.owner = fd;
    if (device.picture.empty()) {
        device.picture =
            ReplayFrames::encode(device.state.pixelFormat, static_cast<int>(device.state.width),
                                 static_cast<int>(device.state.height));
    }
    request->count = std::min(std::max<std::uint32_t>(request->count, 2), kMaxBuffers);
    const std::uint32_t bytes =
        frameBytes(device.state.pixelFormat, device.state.width, device.state.height);
    device.buffers.resize(request->count);
    for (Buffer &buffer : device.buffers)
        buffer.data.assign(bytes, 0);
    return 0;
}

int ReplayVideoIo::dequeue(Device &device, void *arg) {
    auto *buffer = static_cast<v4l2_buffer *>(arg);
    if (!device.state.streaming)
        return failWith(EINVAL);
    const Clock::time_point now = Clock::now();
    if (device.queue.empty() || device.framesLeft == 0 || now < device.nextFrame)
        return failWith(EAGAIN);
    const std::uint32_t index = device.queue.front();
    device.queue.pop_front();
    Buffer &target = device.buffers[index];
    const std::size_t used = std::min(target.data.size(), device.picture.size());
    std::memcpy(target.data.data(), device.picture.data(), used);
    const Clock::duration step = intervalOf(device.state.interval);
    device.nextFrame = std::max(device.nextFrame + step, now);
    if (device.framesLeft > 0)
        --device.framesLeft;
    ++device.state.framesDelivered;

    const auto sinceStart =
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch());
    buffer->index = index;
    buffer->bytesused = static_cast<std::uint32_t>(used);
    buffer->flags = V4L2_BUF_FLAG_MAPPED | V4L2_BUF_FLAG_DONE | V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
    buffer->field = V4L2_FIELD_NONE;
    buffer->timestamp.tv_sec = static_cast<long>(sinceStart.count() / 1000000);
    buffer->timestamp.tv_usec = static_cast<long>(sinceStart.count() % 1000000);
    buffer->sequence = device.sequence++;
    buffer->length = static_cast<std::uint32_t>(target.data.size());
    buffer->m.offset = index << kOffsetShift;
    return 0;
}

int ReplayVideoIo::waitFrame(int fd, int timeoutMs) {
    std::unique_lock<std::mutex> hold(m_lock);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Device *device = deviceOf(fd);
        if (device == nullptr || device->gone || !device->state.streaming)
            return -1;
        const Clock::time_point now = Clock::now();
        const bool canDeliver = !device->queue.empty() && device->framesLeft != 0;
        if (canDeliver && now >= device->nextFrame)
            return 1;
        if (now >= deadline)
            return 0;
        const Clock::time_point until =
            canDeliver ? std::min(deadline, device->nextFrame) : deadline;
        m_changed.wait_until(hold, until);
    }
}

void *ReplayVideoIo::mmap(int fd, std::size_t length, std::uint32_t offset) {
    std::lock_guard<std::mutex> hold(m_lock);
    Device *device = deviceOf(fd);
    const std::uint32_t index = offset >> kOffsetShift;
    if (device == nullptr || device->gone || index >= device->buffers.size() ||
        length > device->buffers[index].data.size()) {
        errno = EINVAL;
        return nullptr;
    }
    device->buffers[index].mapped = true;
    return device->buffers[index].data.data();
}

int ReplayVideoIo::munmap(void *address, std::size_t) {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto &device : m_devices) {
        for (Buffer &buffer : device->buffers) {
            if (buffer.mapped && buffer.data.data() == address) {
                buffer.mapped = false;
                return 0;
            }
        }
    }
    return failWith(EINVAL);
}

void ReplayVideoIo::unplug(const std::string &path) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (Device *device = deviceAt(path))
        device->gone = true;
    m_changed.notify_all();
}

void ReplayVideoIo::damageFrames(const std::string &path) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (Device *device = deviceAt(path)) {
        device->damaged = true;
        device->picture.assign(1000, 0x55);
    }
}

void ReplayVideoIo::limitFrames(const std::string &path, int frames) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (Device *device = deviceAt(path))
        device->framesLeft = frames;
    m_changed.notify_all();
}

ReplayVideoIo::State ReplayVideoIo::state(const std::string &path) const {
    std::lock_guard<std::mutex> hold(m_lock);
    for (const auto &device : m_devices) {
        if (device->script.path == path)
            return device->state;
    }
    return {};
}

int ReplayVideoIo::openHandles() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<int>(m_handles.size());
}

int ReplayVideoIo::mappedBuffers() const {
    std::lock_guard<std::mutex> hold(m_lock);
    int count = 0;
    for (const auto &device : m_devices) {
        for (const Buffer &buffer : device->buffers)
            count += buffer.mapped ? 1 : 0;
    }
    return count;
}

std::uint32_t ReplayVideoIo::frameBytes(std::uint32_t pixelFormat, std::uint32_t width,
                                        std::uint32_t height) {
    const std::uint32_t line = bytesPerLine(pixelFormat, width);
    return line != 0 ? line * height : width * height * 2;
}
