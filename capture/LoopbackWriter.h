#pragma once
// One open v4l2loopback output: format negotiation and frame writes through write() I/O.
// Not thread-safe; the virtual camera's worker is its only user.
#include "capture/VideoOutputIo.h"

#include <memory>
#include <string>

class LoopbackWriter {
public:
    explicit LoopbackWriter(std::shared_ptr<VideoOutputIo> io);
    ~LoopbackWriter();
    LoopbackWriter(const LoopbackWriter &) = delete;
    LoopbackWriter &operator=(const LoopbackWriter &) = delete;

    // -1 with errno set when the node cannot be opened.
    int open(const std::string &path);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Asks for YUYV frames of width x height and starts the output. A device that a reader
    // holds may keep its current size; width() and height() tell what it runs at, and frames
    // are scaled to it. -1 (errno set) when the device takes no YUYV frames at all.
    int negotiate(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    int bytesPerLine() const { return m_bytesPerLine; }
    std::size_t frameBytes() const { return m_frameBytes; }

    // Writes one frame of frameBytes(). 0 when written or dropped because the device was not
    // ready; -1 with errno set when the device failed (ENODEV and EIO: it went away).
    int writeFrame(const unsigned char *frame);

private:
    int streamOn();
    void streamOff();
    // Sets or reads the format and starts the output at it: 0, or the errno of what failed.
    int tryFormat(unsigned long request, void *format);
    bool adopt(const void *format);

    std::shared_ptr<VideoOutputIo> m_io;
    int m_fd = -1;
    bool m_streaming = false;
    int m_width = 0;
    int m_height = 0;
    int m_bytesPerLine = 0;
    std::size_t m_frameBytes = 0;
};
