/*
 * Passes listing, opening, closing and requests on to m_nodes and adds only the frame write.
 */
#include "capture/SystemVideoOutputIo.h"

#include <cerrno>
#include <unistd.h>

std::vector<std::string> SystemVideoOutputIo::listNodes() {
    return m_nodes.listNodes();
}

int SystemVideoOutputIo::open(const std::string &path) {
    return m_nodes.open(path);
}

int SystemVideoOutputIo::close(int fd) {
    return m_nodes.close(fd);
}

int SystemVideoOutputIo::ioctl(int fd, unsigned long request, void *arg) {
    return m_nodes.ioctl(fd, request, arg);
}

ssize_t SystemVideoOutputIo::write(int fd, const void *data, std::size_t size) {
    ssize_t result;
    // EINTR means a signal came before any byte was taken, so the same frame is offered again.
    do {
        result = ::write(fd, data, size);
    } while (result == -1 && errno == EINTR);
    return result;
}
