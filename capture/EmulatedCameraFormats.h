#pragma once
// How an emulated camera (see EmulatedCameraVideoIo) answers format questions, as uvcvideo
// does: the offered size nearest to a request, the frame intervals of a size, the bytes of a
// frame and the format description it reports.
#include "capture/EmulatedCamera.h"

#include <cstdint>
#include <linux/videodev2.h>
#include <vector>

namespace EmulatedCameraFormats {

// The rate of sizes that list none, and of stepwise ranges.
constexpr CameraInterval kDefaultInterval{1, 30};

// The camera's format with this pixel format; null when it offers none.
const CameraFormat *findFormat(const EmulatedCamera &camera, std::uint32_t pixelFormat);
// The offered size closest to width x height, written back into them.
void nearestSize(const CameraFormat &format, std::uint32_t &width, std::uint32_t &height);
// The intervals offered at a size, fastest first; empty when the size is not offered.
std::vector<CameraInterval> intervalsOf(const EmulatedCamera &camera, std::uint32_t pixelFormat,
                                        std::uint32_t width, std::uint32_t height);
// The fastest of them, kDefaultInterval when there are none.
CameraInterval firstInterval(const EmulatedCamera &camera, std::uint32_t pixelFormat,
                             std::uint32_t width, std::uint32_t height);
// The bytes of one frame; compressed frames get the room of two bytes a pixel.
std::uint32_t frameBytes(std::uint32_t pixelFormat, std::uint32_t width, std::uint32_t height);
// The whole format as the camera reports it (VIDIOC_G_FMT, VIDIOC_S_FMT).
void describeFormat(v4l2_format &format, std::uint32_t pixelFormat, std::uint32_t width,
                    std::uint32_t height);

} // namespace EmulatedCameraFormats
