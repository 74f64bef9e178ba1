#pragma once
// Raw access to video output nodes (v4l2loopback devices): the one place where the virtual
// camera meets the device. The program uses SystemVideoOutputIo; a written-down loopback device
// can stand in for the system by answering the same calls.
//
// The calls follow their system namesakes: -1 with errno set on failure.
#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

class VideoOutputIo {
public:
    virtual ~VideoOutputIo() = default;

    // Device nodes that may be video devices ("/dev/video0", ...), in ascending node number.
    virtual std::vector<std::string> listNodes() = 0;
    // Opens a node for reading and writing without blocking. A descriptor, or -1.
    virtual int open(const std::string &path) = 0;
    virtual int close(int fd) = 0;
    // A V4L2 request; interrupted calls are repeated by the implementation.
    virtual int ioctl(int fd, unsigned long request, void *arg) = 0;
    // Hands one whole frame to the device. Bytes taken, or -1.
    virtual ssize_t write(int fd, const void *data, std::size_t size) = 0;
};
