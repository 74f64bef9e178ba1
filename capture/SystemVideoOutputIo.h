#pragma once
// The machine's own video output nodes.
#include "capture/SystemVideoIo.h"
#include "capture/VideoOutputIo.h"

class SystemVideoOutputIo : public VideoOutputIo {
public:
    std::vector<std::string> listNodes() override;
    int open(const std::string &path) override;
    int close(int fd) override;
    int ioctl(int fd, unsigned long request, void *arg) override;
    ssize_t write(int fd, const void *data, std::size_t size) override;

private:
    // Listing, opening and requests are the same as for cameras.
    SystemVideoIo m_nodes;
};
