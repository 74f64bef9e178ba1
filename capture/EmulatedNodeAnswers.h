#pragma once
// The answers every device node emulated inside this process gives alike, whether it plays a
// camera (EmulatedCameraVideoIo) or takes a loopback device's frames (the tests'
// ReplayLoopbackIo). Header-only, so that a preloaded stand-in can carry it without the capture
// library.
#include "capture/EmulatedCamera.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/videodev2.h>
#include <string>

namespace EmulatedNodeAnswers {

// What a failing system call answers: -1, with errno set.
inline int failWith(int error) {
    errno = error;
    return -1;
}

// A fixed-size text field of a V4L2 structure: cut to fit, zero-terminated, zero-filled.
inline void copyField(unsigned char *field, std::size_t size, const std::string &text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(size - 1, text.size()));
}

// VIDIOC_QUERYCAP: the node's identity as it was written down.
inline void describeIdentity(const EmulatedCamera &node, v4l2_capability &caps) {
    std::memset(&caps, 0, sizeof(caps));
    copyField(caps.driver, sizeof(caps.driver), node.driver);
    copyField(caps.card, sizeof(caps.card), node.card);
    copyField(caps.bus_info, sizeof(caps.bus_info), node.bus);
    caps.version = 0x060100;
    caps.capabilities = node.capabilities;
    caps.device_caps = node.deviceCaps;
}

} // namespace EmulatedNodeAnswers
