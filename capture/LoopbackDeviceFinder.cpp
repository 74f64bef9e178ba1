/*
 * Finds the video nodes that v4l2loopback drives and picks the one to write to. list() keeps each
 * node open just long enough to ask its capabilities, and choose() works on that list without
 * touching a device. A node's free flag is therefore as old as the listing.
 */
#include "capture/LoopbackDeviceFinder.h"

#include <cstdint>
#include <cstring>
#include <linux/videodev2.h>

namespace {

std::string fieldText(const __u8 *field, std::size_t size) {
    // The field has a fixed size; strnlen() ends at that size if no NUL comes earlier.
    const char *text = reinterpret_cast<const char *>(field);
    return std::string(text, strnlen(text, size));
}

} // namespace

std::vector<LoopbackDevice> LoopbackDeviceFinder::list(VideoOutputIo &io) {
    std::vector<LoopbackDevice> devices;
    for (const std::string &path : io.listNodes()) {
        const int fd = io.open(path);
        if (fd < 0)
            continue;
        v4l2_capability caps{};
        const bool answered = io.ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
        io.close(fd);
        if (!answered || fieldText(caps.driver, sizeof caps.driver) != kDriverName)
            continue;
        // capabilities covers the whole device, device_caps this node alone, and the latter is
        // filled in only when the flag says so.
        const std::uint32_t nodeCaps =
            (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        LoopbackDevice device;
        device.path = path;
        device.card = fieldText(caps.card, sizeof caps.card);
        device.free = (nodeCaps & V4L2_CAP_VIDEO_OUTPUT) != 0;
        devices.push_back(std::move(device));
    }
    return devices;
}

int LoopbackDeviceFinder::choose(const std::vector<LoopbackDevice> &devices,
                                 const std::string &preferredCard, LoopbackDevice *chosen) {
    const LoopbackDevice *best = nullptr;
    for (const LoopbackDevice &device : devices) {
        if (!device.free)
            continue;
        if (device.card == preferredCard) {
            best = &device;
            break;
        }
        // The first free node stays the fallback; only a label match replaces it.
        if (best == nullptr)
            best = &device;
    }
    if (best == nullptr)
        return -1;
    if (chosen != nullptr)
        *chosen = *best;
    return 0;
}
