/*
 * Passes video device operations straight to Linux system calls and smooths over a few of their
 * rough edges, such as interrupted calls and MAP_FAILED. Failures are reported by return value,
 * with errno left as the system call set it.
 */
#include "capture/SystemVideoIo.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The node number of "videoN", or -1 for any other name.
long videoNodeNumber(const char *name) {
    // "video10" gives 10, while "video" alone and "video1a" give -1.
    if (std::strncmp(name, "video", 5) != 0 || name[5] == '\0')
        return -1;
    for (const char *p = name + 5; *p; ++p) {
        if (*p < '0' || *p > '9')
            return -1;
    }
    return std::strtol(name + 5, nullptr, 10);
}

} // namespace

std::vector<std::string> SystemVideoIo::listNodes() {
    std::vector<std::pair<long, std::string>> found;
    DIR *dir = opendir("/dev");
    if (dir == nullptr)
        return {};
    while (const dirent *entry = readdir(dir)) {
        const long number = videoNodeNumber(entry->d_name);
        if (number < 0)
            continue;
        const std::string path = std::string("/dev/") + entry->d_name;
        struct stat info {};
        // Only character devices count; an entry that vanished since readdir() fails stat() and is
        // skipped.
        if (stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode))
            found.emplace_back(number, path);
    }
    closedir(dir);
    // Sorting by number puts video2 before video10, which sorting by path would not.
    std::sort(found.begin(), found.end());
    std::vector<std::string> nodes;
    nodes.reserve(found.size());
    for (auto &item : found)
        nodes.push_back(std::move(item.second));
    return nodes;
}

int SystemVideoIo::open(const std::string &path) {
    // Non-blocking, so a request for a frame that is not there fails with EAGAIN instead of
    // stalling; waitFrame() does the waiting.
    return ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
}

int SystemVideoIo::close(int fd) {
    return ::close(fd);
}

int SystemVideoIo::ioctl(int fd, unsigned long request, void *arg) {
    int result;
    // A signal can interrupt the call before it has done its work, so it is repeated until it
    // finishes otherwise.
    do {
        result = ::ioctl(fd, request, arg);
    } while (result == -1 && errno == EINTR);
    return result;
}

void *SystemVideoIo::mmap(int fd, std::size_t length, std::uint32_t offset) {
    void *address =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, static_cast<off_t>(offset));
    return address == MAP_FAILED ? nullptr : address;
}

int SystemVideoIo::munmap(void *address, std::size_t length) {
    return ::munmap(address, length);
}

// Returns 1 when a frame can be fetched, 0 on a timeout or a signal, and -1 on an error. A 0 may
// therefore come before timeoutMs has passed.
int SystemVideoIo::waitFrame(int fd, int timeoutMs) {
    pollfd entry{fd, POLLIN, 0};
    const int result = ::poll(&entry, 1, timeoutMs);
    if (result < 0)
        return errno == EINTR ? 0 : -1;
    if (result == 0)
        return 0;
    // Checked before reporting success, because poll() also returns a positive count when the
    // device has only an error to report, as after unplugging.
    if (entry.revents & (POLLERR | POLLHUP | POLLNVAL))
        return -1;
    return 1;
}
