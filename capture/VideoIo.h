#pragma once
// Raw access to video device nodes: the one place where the capture layer meets the devices.
// The program uses SystemVideoIo; a recorded camera can stand in for the system by answering
// the same calls, so everything above this interface runs the same code either way.
//
// The calls follow their system namesakes: -1 with errno set on failure.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class VideoIo {
public:
    virtual ~VideoIo() = default;

    // Device nodes that may be video devices ("/dev/video0", ...), in ascending node number.
    virtual std::vector<std::string> listNodes() = 0;
    // Opens a node for reading and writing without blocking. A descriptor, or -1.
    virtual int open(const std::string &path) = 0;
    virtual int close(int fd) = 0;
    // A V4L2 request; interrupted calls are repeated by the implementation.
    virtual int ioctl(int fd, unsigned long request, void *arg) = 0;
    // Maps a driver buffer for reading and writing. Null on failure.
    virtual void *mmap(int fd, std::size_t length, std::uint32_t offset) = 0;
    virtual int munmap(void *address, std::size_t length) = 0;
    // Waits up to timeoutMs for a filled buffer: 1 one is ready, 0 the time ran out,
    // -1 the device reports an error (for example it was unplugged).
    virtual int waitFrame(int fd, int timeoutMs) = 0;
};
