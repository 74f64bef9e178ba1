#pragma once
// The one in-process frame: 4 bytes per pixel (blue, green, red, alpha 255), rows bottom-up,
// stride 4 x width, no gaps. The geometry is fixed by context (640 x 480 or 1280 x 720).
#include <cstddef>
#include <cstring>
#include <memory>

using FrameBuffer = std::shared_ptr<unsigned char[]>;

constexpr int kFrameSmallWidth = 640;
constexpr int kFrameSmallHeight = 480;
constexpr int kFrameLargeWidth = 1280;
constexpr int kFrameLargeHeight = 720;
constexpr std::size_t kFrame640Bytes = 640u * 480u * 4u;   // 1,228,800
constexpr std::size_t kFrame1280Bytes = 1280u * 720u * 4u; // 3,686,400

// A zero-filled buffer; zeroing also touches every page now rather than in a frame loop.
inline FrameBuffer makeFrameBuffer(std::size_t bytes) {
    FrameBuffer buffer(new unsigned char[bytes]);
    std::memset(buffer.get(), 0, bytes);
    return buffer;
}
