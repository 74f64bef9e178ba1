#include "platform/SharedMemory.h"

#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

NamedSharedMemory::~NamedSharedMemory() {
    close();
}

std::string NamedSharedMemory::systemName(const std::string &name) {
    const char *prefix = std::getenv("VH_SHM_PREFIX");
    return "/" + std::string(prefix ? prefix : "") + name;
}

int NamedSharedMemory::openOrCreate(const std::string &name, std::size_t size) {
    return map(name, size, true);
}

int NamedSharedMemory::openExisting(const std::string &name, std::size_t size) {
    return map(name, size, false);
}

int NamedSharedMemory::map(const std::string &name, std::size_t size, bool create) {
    close();
    if (size == 0)
        return -1;
    const std::string systemPath = systemName(name);
    const int fd = shm_open(systemPath.c_str(), O_RDWR | (create ? O_CREAT : 0), 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        ::close(fd);
        return -1;
    }
    // A new object is sized here; an existing one smaller than asked is grown only by its
    // creator's kind of call, so a reader never maps past the end of a foreign object.
    if (static_cast<std::size_t>(info.st_size) < size) {
        if (!create || ftruncate(fd, static_cast<off_t>(size)) != 0) {
            ::close(fd);
            return -1;
        }
    }
    void *address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (address == MAP_FAILED)
        return -1;
    m_data = static_cast<unsigned char *>(address);
    m_size = size;
    return 0;
}

void NamedSharedMemory::close() {
    if (m_data)
        munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

void NamedSharedMemory::unlink(const std::string &name) {
    shm_unlink(systemName(name).c_str());
}

} // namespace platform
