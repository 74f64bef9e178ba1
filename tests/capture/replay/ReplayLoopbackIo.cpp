#include "ReplayLoopbackIo.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

constexpr const char *kLoopbackDriver = "v4l2 loopback";
constexpr std::uint32_t kMaxSide = 8192;

int failWith(int error) {
    errno = error;
    return -1;
}

void copyField(unsigned char *field, std::size_t size, const std::string &text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

std::uint32_t bytesPerPixel(std::uint32_t pixelFormat) {
    switch (pixelFormat) {
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
        return 3;
    default:
        return 2;
    }
}

void describe(const ReplayLoopbackIo::State &state, v4l2_format *format) {
    std::memset(&format->fmt, 0, sizeof(format->fmt));
    v4l2_pix_format &pix = format->fmt.pix;
    pix.width = state.width;
    pix.height = state.height;
    pix.pixelformat = state.pixelFormat;
    pix.field = V4L2_FIELD_NONE;
    pix.bytesperline = state.bytesPerLine;
    pix.sizeimage = state.sizeImage;
    pix.colorspace = state.colorspace;
    pix.quantization = state.quantization;
}

} // namespace

ReplayLoopbackIo::ReplayLoopbackIo(std::vector<ReplayDevice> devices) {
    for (ReplayDevice &script : devices) {
        auto device = std::make_unique<Device>();
        device->script = std::move(script);
        State &state = device->state;
        state.pixelFormat = device->script.currentFormat;
        state.width = device->script.currentWidth;
        state.height = device->script.currentHeight;
        state.bytesPerLine = state.width * bytesPerPixel(state.pixelFormat);
        state.sizeImage = state.bytesPerLine * state.height;
        state.colorspace = V4L2_COLORSPACE_SRGB;
        m_devices.push_back(std::move(device));
    }
}

ReplayLoopbackIo::~ReplayLoopbackIo() {
    for (const auto &handle : m_handles)
        ::close(handle.first);
}

std::shared_ptr<ReplayLoopbackIo> ReplayLoopbackIo::fromText(const std::string &text,
                                                             std::string *error) {
    std::string why;
    std::vector<ReplayDevice> devices = parseReplay(text, &why);
    if (!why.empty()) {
        if (error != nullptr)
            *error = why;
        return nullptr;
    }
    return std::make_shared<ReplayLoopbackIo>(std::move(devices));
}

ReplayLoopbackIo::Device *ReplayLoopbackIo::deviceAt(const std::string &path) {
    for (const auto &device : m_devices) {
        if (device->script.path == path)
            return device.get();
    }
    return nullptr;
}

const ReplayLoopbackIo::Device *ReplayLoopbackIo::deviceAt(const std::string &path) const {
    return const_cast<ReplayLoopbackIo *>(this)->deviceAt(path);
}

ReplayLoopbackIo::Device *ReplayLoopbackIo::deviceOf(int fd) {
    const auto found = m_handles.find(fd);
    return found == m_handles.end() ? nullptr : found->second;
}

std::vector<std::string> ReplayLoopbackIo::listNodes() {
    std::lock_guard<std::mutex> hold(m_lock);
    std::vector<std::string> nodes;
    for (const auto &device : m_devices) {
        if (!device->gone)
            nodes.push_back(device->script.path);
    }
    return nodes;
}

int ReplayLoopbackIo::open(const std::string &path) {
    std::lock_guard<std::mutex> hold(m_lock);
    Device *device = deviceAt(path);
    if (device == nullptr || device->gone)
        return failWith(ENOENT);
    // A real descriptor keeps the numbers unique.
    const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0)
        return -1;
    m_handles[fd] = device;
    return fd;
}

int ReplayLoopbackIo::close(int fd) {
    std::lock_guard<std::mutex> hold(m_lock);
    Device *device = deviceOf(fd);
    if (device == nullptr)
        return failWith(EBADF);
    m_handles.erase(fd);
    if (device->writer == fd) {
        device->writer = -1;
        device->state.streaming = false;
    }
    ::close(fd);
    m_changed.notify_all();
    return 0;
}

int ReplayLoopbackIo::ioctl(int fd, unsigned long request, void *arg) {
    std::lock_guard<std::mutex> hold(m_lock);
    Device *device = deviceOf(fd);
    if (device == nullptr)
        return failWith(EBADF);
    if (device->gone)
        return failWith(ENODEV);
    return dispatch(fd, *device, request, arg);
}

int ReplayLoopbackIo::dispatch(int fd, Device &device, unsigned long request, void *arg) {
    const ReplayDevice &script = device.script;
    if (request == VIDIOC_QUERYCAP) {
        auto *caps = static_cast<v4l2_capability *>(arg);
        std::memset(caps, 0, sizeof(*caps));
        copyField(caps->driver, sizeof(caps->driver), script.driver);
        copyField(caps->card, sizeof(caps->card), script.card);
        copyField(caps->bus_info, sizeof(caps->bus_info), script.bus);
        caps->version = 0x060100;
        caps->capabilities = script.capabilities;
        caps->device_caps = script.deviceCaps;
        const std::uint32_t io = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_OUTPUT;
        const bool exclusive = (script.deviceCaps & io) == V4L2_CAP_VIDEO_OUTPUT;
        if (exclusive && device.writer >= 0) {
            caps->device_caps = (script.deviceCaps & ~io) | V4L2_CAP_VIDEO_CAPTURE;
            caps->capabilities = caps->device_caps | V4L2_CAP_DEVICE_CAPS;
        }
        return 0;
    }
    if (script.driver != kLoopbackDriver)
        return failWith(ENOTTY);
    switch (request) {
    case VIDIOC_G_FMT: {
        auto *format = static_cast<v4l2_format *>(arg);
        if (format->type != V4L2_BUF_TYPE_VIDEO_OUTPUT || device.state.width == 0)
            return failWith(EINVAL);
        describe(device.state, format);
        return 0;
    }
    case VIDIOC_S_FMT:
        return setFormat(fd, device, arg);
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF: {
        if (*static_cast<int *>(arg) != V4L2_BUF_TYPE_VIDEO_OUTPUT)
            return failWith(EINVAL);
        if (request == VIDIOC_STREAMOFF) {
            if (device.writer == fd) {
                device.writer = -1;
                device.state.streaming = false;
            }
            return 0;
        }
        if (script.busy || (device.writer >= 0 && device.writer != fd))
            return failWith(EBUSY);
        if (device.state.width == 0)
            return failWith(EINVAL);
        device.writer = fd;
        device.state.streaming = true;
        return 0;
    }
    case VIDIOC_S_PARM:
    case VIDIOC_G_PARM:
        return static_cast<v4l2_streamparm *>(arg)->type == V4L2_BUF_TYPE_VIDEO_OUTPUT
                   ? 0
                   : failWith(EINVAL);
    default:
        return failWith(ENOTTY);
    }
}

int ReplayLoopbackIo::setFormat(int fd, Device &device, void *arg) {
    auto *format = static_cast<v4l2_format *>(arg);
    if (format->type != V4L2_BUF_TYPE_VIDEO_OUTPUT)
        return failWith(EINVAL);
    if (device.script.busy || (device.writer >= 0 && device.writer != fd))
        return failWith(EBUSY);
    State &state = device.state;
    // The module fixes the format while its writer streams.
    if (device.writer == fd)
        return failWith(EBUSY);
    const v4l2_pix_format &pix = format->fmt.pix;
    const bool otherSize = pix.width != state.width || pix.height != state.height;
    if (device.hold != Hold::None && state.width != 0 && otherSize) {
        if (device.hold == Hold::Busy)
            return failWith(EBUSY);
        describe(state, format);
        return 0;
    }
    switch (pix.pixelformat) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_UYVY:
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
        state.pixelFormat = pix.pixelformat;
        break;
    default:
        state.pixelFormat = V4L2_PIX_FMT_YUYV;
    }
    state.width = std::min(std::max(pix.width, 2u), kMaxSide);
    state.height = std::min(std::max(pix.height, 1u), kMaxSide);
    state.bytesPerLine = state.width * bytesPerPixel(state.pixelFormat);
    state.sizeImage = state.bytesPerLine * state.height;
    state.colorspace = pix.colorspace;
    state.quantization = pix.quantization;
    ++state.formatChanges;
    describe(state, format);
    return 0;
}

ssize_t ReplayLoopbackIo::write(int fd, const void *data, std::size_t size) {
    std::lock_guard<std::mutex> hold(m_lock);
    Device *device = deviceOf(fd);
    if (device == nullptr)
        return failWith(EBADF);
    if (device->gone)
        return failWith(ENODEV);
    if (device->writeError != 0)
        return failWith(device->writeError);
    if (device->writer != fd)
        return failWith(EINVAL);
    const std::size_t taken = std::min<std::size_t>(size, device->state.sizeImage);
    const auto *bytes = static_cast<const unsigned char *>(data);
    device->state.lastFrame.assign(bytes, bytes + taken);
    ++device->state.framesWritten;
    m_changed.notify_all();
    return static_cast<ssize_t>(taken);
}

void ReplayLoopbackIo::holdFormat(const std::string &path, Hold hold) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (Device *device = deviceAt(path))
        device->hold = hold;
}

void ReplayLoopbackIo::unplug(const std::string &path) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (Device *device = deviceAt(path))
        device->gone = true;
    m_changed.notify_all();
}

void ReplayLoopbackIo::failWrites(const std::string &path, int error) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (Device *device = deviceAt(path))
        device->writeError = error;
}

ReplayLoopbackIo::State ReplayLoopbackIo::state(const std::string &path) const {
    std::lock_guard<std::mutex> hold(m_lock);
    const Device *device = deviceAt(path);
    return device ? device->state : State();
}

int ReplayLoopbackIo::openHandles() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return static_cast<int>(m_handles.size());
}

bool ReplayLoopbackIo::waitFrames(const std::string &path, int frames, int timeoutMs) const {
    std::unique_lock<std::mutex> hold(m_lock);
    const Device *device = deviceAt(path);
    if (device == nullptr)
        return false;
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [&] { return device->state.framesWritten >= frames; });
}
