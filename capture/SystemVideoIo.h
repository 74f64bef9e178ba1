/*
 * Implements the VideoIo calls without fields of its own, so callers keep the descriptors and
 * mappings they receive and must hand them back.
 */
#pragma once
// The machine's own video devices.
#include "capture/VideoIo.h"

class SystemVideoIo : public VideoIo {
public:
    std::vector<std::string> listNodes() override;
    int open(const std::string &path) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void *arg) override;
    void *mmap(int fd, std::size_t length, std::uint32_t offset) override;
    int munmap(void *address, std::size_t length) override;
    int waitFrame(int fd, int timeoutMs) override;
};
