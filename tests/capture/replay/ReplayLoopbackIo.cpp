/*
 * Plays the kernel's side of video output nodes in memory, so a writer can be tested without the
 * module. A caller opens a node, sets a format and starts streaming through ioctl(), and only then
 * does write() take its frames. The handle that streams is remembered as the node's writer, and
 * most EBUSY and EINVAL answers follow from it. The public calls on a live object take one lock,
 * so tests can inspect nodes or inject faults while another thread writes.
 */
#include "ReplayLoopbackIo.h"

#include "capture/EmulatedNodeAnswers.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <linux/videodev2.h>

using EmulatedNodeAnswers::failWith;

namespace {

constexpr const char *kLoopbackDriver = "v4l2 loopback";
constexpr std::uint32_t kMaxSide = 8192;

std::uint32_t bytesPerPixel(std::uint32_t pixelFormat) {
    switch (pixelFormat) {
    case V4L2_PIX_FMT_BGR24:
    case V4L2_PIX_FMT_RGB24:
        return 3;
    default:
        // Covers the packed YUV formats and also a node without a format, whose width of 0 makes
        // the line size 0 anyway.
        return 2;
    }
}

void describe(const ReplayLoopbackIo::State &state, v4l2_format *format) {
    // Clears the whole union, so nothing of the caller's request is left in the answer. The buffer
    // type lies outside it and stays.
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
        // The script is moved away here, so the lines below must read from device->description.
        device->description = std::move(script);
        State &state = device->state;
        state.pixelFormat = device->description.currentFormat;
        // A width of 0 means that no format is set yet; G_FMT and STREAMON then answer EINVAL.
        state.width = device->description.currentWidth;
        state.height = device->description.currentHeight;
        state.bytesPerLine = state.width * bytesPerPixel(state.pixelFormat);
        state.sizeImage = state.bytesPerLine * state.height;
        state.colorspace = V4L2_COLORSPACE_SRGB;
        m_devices.add(std::move(device));
    }
}

ReplayLoopbackIo::~ReplayLoopbackIo() = default;

std::shared_ptr<ReplayLoopbackIo> ReplayLoopbackIo::fromText(const std::string &text,
                                                             std::string *error) {
    std::string why;
    std::vector<ReplayDevice> devices = parseReplay(text, &why);
    // The message marks a failed parse, not an empty device list.
    if (!why.empty()) {
        if (error != nullptr)
            *error = why;
        return nullptr;
    }
    return std::make_shared<ReplayLoopbackIo>(std::move(devices));
}

std::vector<std::string> ReplayLoopbackIo::listNodes() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_devices.paths();
}

int ReplayLoopbackIo::open(const std::string &path) {
    std::lock_guard<std::mutex> hold(m_lock);
    Device *device = m_devices.at(path);
    return device == nullptr ? failWith(ENOENT) : m_devices.open(*device);
}

int ReplayLoopbackIo::close(int fd) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Looks the handle up with of(), where ioctl() and write() use plugged(), so closing does not
    // ask whether the node is still there.
    Device *device = m_devices.of(fd);
    if (device == nullptr)
        return failWith(EBADF);
    // Closing the writer's handle ends the stream as STREAMOFF does and frees the node for another
    // writer. Closing any other handle leaves the stream alone.
    if (device->writer == fd) {
        device->writer = -1;
        device->state.streaming = false;
    }
    m_devices.close(fd);
    m_changed.notify_all();
    return 0;
}

int ReplayLoopbackIo::ioctl(int fd, unsigned long request, void *arg) {
    std::lock_guard<std::mutex> hold(m_lock);
    Device *device = m_devices.plugged(fd);
    if (device == nullptr)
        return -1;
    return dispatch(fd, *device, request, arg);
}

// Runs with m_lock held by ioctl(), as does setFormat(). Neither may call a public method, since
// the mutex cannot be locked twice by one thread.
int ReplayLoopbackIo::dispatch(int fd, Device &device, unsigned long request, void *arg) {
    const ReplayDevice &script = device.description;
    if (request == VIDIOC_QUERYCAP) {
        auto *caps = static_cast<v4l2_capability *>(arg);
        EmulatedNodeAnswers::describeIdentity(script, *caps);
        const std::uint32_t io = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_OUTPUT;
        // True for a node scripted with the output bit but without the capture bit. A node
        // scripted with both does not change its answer.
        const bool exclusive = (script.deviceCaps & io) == V4L2_CAP_VIDEO_OUTPUT;
        if (exclusive && device.writer >= 0) {
            // Swaps output for capture and keeps the other bits, so a search for output nodes
            // passes over a node in use.
            caps->device_caps = (script.deviceCaps & ~io) | V4L2_CAP_VIDEO_CAPTURE;
            caps->capabilities = caps->device_caps | V4L2_CAP_DEVICE_CAPS;
        }
        return 0;
    }
    // Comes after VIDIOC_QUERYCAP, so that a plain camera can still be identified before
    // everything else is refused.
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
        // From a handle that is not the writer this succeeds and changes nothing, so it cannot
        // stop someone else's stream.
        if (request == VIDIOC_STREAMOFF) {
            if (device.writer == fd) {
                device.writer = -1;
                device.state.streaming = false;
            }
            return 0;
        }
        // The busy flag stands for a foreign writer that has no handle here. The current writer
        // may send STREAMON again.
        if (script.busy || (device.writer >= 0 && device.writer != fd))
            return failWith(EBUSY);
        if (device.state.width == 0)
            return failWith(EINVAL);
        device.writer = fd;
        device.state.streaming = true;
        return 0;
    }
    // Frame rate calls are accepted for output, but nothing is stored or filled in.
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
    if (device.description.busy || (device.writer >= 0 && device.writer != fd))
        return failWith(EBUSY);
    State &state = device.state;
    // The module fixes the format while its writer streams.
    if (device.writer == fd)
        return failWith(EBUSY);
    const v4l2_pix_format &pix = format->fmt.pix;
    const bool otherSize = pix.width != state.width || pix.height != state.height;
    // A hold matters only for a different size on a node that already has one; asking for the
    // current size goes through.
    if (device.hold != Hold::None && state.width != 0 && otherSize) {
        if (device.hold == Hold::Busy)
            return failWith(EBUSY);
        // Reports success with the old size, so the caller must read the answer: a request for
        // 1280x720 can come back as 640x480.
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
        // An unknown pixel format is replaced rather than refused, so the caller has to check this
        // field of the answer too.
        state.pixelFormat = V4L2_PIX_FMT_YUYV;
    }
    // Sizes are brought into range instead of failing: a width of 0 becomes 2 and 10000 becomes
    // 8192. For 1280x720 in YUYV the lines below give 2560 bytes a row and 1843200 a frame.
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
    Device *device = m_devices.plugged(fd);
    if (device == nullptr)
        return -1;
    // The injected error comes before the writer check, so a test gets the errno it asked for
    // whether or not the handle is streaming.
    if (device->writeError != 0)
        return failWith(device->writeError);
    if (device->writer != fd)
        return failWith(EINVAL);
    // A longer buffer is cut to one frame, and the return value tells how much was taken. A
    // shorter one is stored as it is, which the size of lastFrame shows.
    const std::size_t taken = std::min<std::size_t>(size, device->state.sizeImage);
    const auto *bytes = static_cast<const unsigned char *>(data);
    device->state.lastFrame.assign(bytes, bytes + taken);
    ++device->state.framesWritten;
    // Wakes waitFrames(), which checks the count again.
    m_changed.notify_all();
    return static_cast<ssize_t>(taken);
}

void ReplayLoopbackIo::holdFormat(const std::string &path, Hold hold) {
    std::lock_guard<std::mutex> guard(m_lock);
    // A path that is not found is ignored, here and in failWrites().
    if (Device *device = m_devices.at(path))
        device->hold = hold;
}

void ReplayLoopbackIo::unplug(const std::string &path) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_devices.unplug(path);
    m_changed.notify_all();
}

void ReplayLoopbackIo::failWrites(const std::string &path, int error) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (Device *device = m_devices.at(path))
        device->writeError = error;
}

ReplayLoopbackIo::State ReplayLoopbackIo::state(const std::string &path) const {
    std::lock_guard<std::mutex> hold(m_lock);
    const Device *device = m_devices.at(path);
    // Returns a copy, so the caller can study the frame without the lock while writing goes on. An
    // unknown path gives a default State with all counts at 0.
    return device ? device->state : State();
}

int ReplayLoopbackIo::openHandles() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_devices.openHandles();
}

bool ReplayLoopbackIo::waitFrames(const std::string &path, int frames, int timeoutMs) const {
    std::unique_lock<std::mutex> hold(m_lock);
    const Device *device = m_devices.at(path);
    if (device == nullptr)
        return false;
    // The wait releases m_lock, so write() can go on counting. The count covers all frames so far:
    // if it is already reached this returns at once, and if the node stops taking frames it
    // returns false after the timeout.
    return m_changed.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                              [&] { return device->state.framesWritten >= frames; });
}
