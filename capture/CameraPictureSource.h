#pragma once
// The pictures an emulated camera (see EmulatedCameraVideoIo) sends, asked for one at a time
// by the thread that fills its buffers, ahead of the moment each is due.
#include <cstdint>
#include <vector>

class CameraPictureSource {
public:
    virtual ~CameraPictureSource() = default;

    // Called as a stream starts: the pictures begin again from the first, at time 0.
    // 0, or -1 when no picture can be made any more.
    virtual int rewind() = 0;
    // The bytes of one buffer holding the picture shown `seconds` after the stream started
    // (times only move forward), in the device format pixelFormat at width x height.
    // 0, or -1 when no picture can be made any more: the stream then fails, as it does for a
    // camera that is gone.
    virtual int pictureAt(double seconds, std::uint32_t pixelFormat, std::uint32_t width,
                          std::uint32_t height, std::vector<unsigned char> &out) = 0;
};
