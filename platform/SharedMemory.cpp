#include "platform/SharedMemory.h"

#include "platform/MappingGuard.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr mode_t kOwnerOnly = 0600;
// Names are guessable, so anyone may have put something else there: a FIFO would block an
// ordinary open for good (before the first window, holding the single-instance guard), a link
// would lead elsewhere. Nothing is followed and nothing waits; what is not a plain object is
// refused after the open.
constexpr int kOpenFlags = O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;

// An object we are asked to adopt: it has to be a plain object of this user's, open to nobody
// else. One of ours that others may open (made by an older build, or by hand) is narrowed.
NamedSharedMemory::Failure checkOwnership(int fd, const std::string &systemName, std::string &error,
                                          struct stat &info) {
    if (fstat(fd, &info) != 0) {
        error = systemName + " cannot be examined: " + std::strerror(errno);
        return NamedSharedMemory::Failure::System;
    }
    if (!S_ISREG(info.st_mode)) {
        error = systemName + " is not a shared-memory object";
        return NamedSharedMemory::Failure::NotAnObject;
    }
    if (info.st_uid != geteuid()) {
        error = systemName + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
        return NamedSharedMemory::Failure::ForeignOwner;
    }
    if ((info.st_mode & 0077) != 0 && fchmod(fd, kOwnerOnly) != 0) {
        error =
            systemName + " is open to other users and cannot be narrowed: " + std::strerror(errno);
        return NamedSharedMemory::Failure::OpenToOthers;
    }
    return NamedSharedMemory::Failure::None;
}

} // namespace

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

int NamedSharedMemory::fail(Failure failure, const std::string &error) {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_failure = failure;
    m_error = error;
    return -1;
}

int NamedSharedMemory::map(const std::string &name, std::size_t size, bool create) {
    close();
    m_failure = Failure::None;
    m_error.clear();
    m_created = false;
    const std::string systemPath = systemName(name);
    if (size == 0)
        return fail(Failure::System, systemPath + ": a shared-memory object cannot be empty");

    // Made new it is certainly ours; otherwise the one that is there is examined. The name may
    // vanish between the two attempts, hence the few rounds.
    for (int attempt = 0; attempt < 3 && m_fd < 0; ++attempt) {
        if (create) {
            m_fd = shm_open(systemPath.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, kOwnerOnly);
            if (m_fd >= 0) {
                m_created = true;
                break;
            }
            if (errno != EEXIST)
                return fail(Failure::System,
                            systemPath + " cannot be made: " + std::strerror(errno));
        }
        m_fd = shm_open(systemPath.c_str(), O_RDWR | kOpenFlags, 0);
        if (m_fd >= 0)
            break;
        if (errno == ELOOP || errno == ENXIO)
            return fail(Failure::NotAnObject, systemPath + " is not a shared-memory object (" +
                                                  std::strerror(errno) + ")");
        if (errno == EACCES || errno == EPERM)
            return fail(Failure::ForeignOwner,
                        systemPath + " exists and belongs to someone else (no access)");
        if (errno != ENOENT)
            return fail(Failure::System, systemPath + " cannot be opened: " + std::strerror(errno));
        if (!create)
            return fail(Failure::Missing, systemPath + " is not there");
    }
    if (m_fd < 0)
        return fail(Failure::System, systemPath + " keeps vanishing while it is opened");

    if (m_created) {
        if (ftruncate(m_fd, static_cast<off_t>(size)) != 0) {
            const std::string reason = std::strerror(errno);
            shm_unlink(systemPath.c_str());
            return fail(Failure::System, systemPath + " cannot be given its size: " + reason);
        }
    } else {
        struct stat info {};
        std::string error;
        const Failure failure = checkOwnership(m_fd, systemPath, error, info);
        if (failure != Failure::None)
            return fail(failure, error);
        // An object of ours smaller than asked is grown only by the kind of call that would have
        // made it, so a reader never maps past the end of an object.
        if (static_cast<unsigned long long>(info.st_size) < size &&
            (!create || ftruncate(m_fd, static_cast<off_t>(size)) != 0))
            return fail(Failure::WrongSize, systemPath + " has " + std::to_string(info.st_size) +
                                                " bytes instead of " + std::to_string(size));
    }

    void *address = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (address == MAP_FAILED) {
        const std::string reason = std::strerror(errno);
        if (m_created)
            shm_unlink(systemPath.c_str());
        m_created = false;
        return fail(Failure::System, systemPath + " cannot be mapped: " + reason);
    }
    m_data = static_cast<unsigned char *>(address);
    m_size = size;
    m_guardSlot = MappingGuard::add(m_data, m_size);
    m_remapPending = false;
    return 0;
}

void NamedSharedMemory::close() {
    MappingGuard::remove(m_guardSlot);
    m_guardSlot = -1;
    if (m_data)
        munmap(m_data, m_size);
    if (m_fd >= 0)
        ::close(m_fd);
    m_data = nullptr;
    m_size = 0;
    m_fd = -1;
}

void NamedSharedMemory::unlink(const std::string &name) {
    shm_unlink(systemName(name).c_str());
}

long long NamedSharedMemory::currentSize() const {
    struct stat info {};
    if (m_fd < 0 || fstat(m_fd, &info) != 0)
        return -1;
    return static_cast<long long>(info.st_size);
}

bool NamedSharedMemory::stillWhole() const {
    const long long size = currentSize();
    return size >= 0 && static_cast<unsigned long long>(size) >= m_size && m_data != nullptr;
}

bool NamedSharedMemory::keepWhole(bool *wasCut) {
    if (wasCut)
        *wasCut = false;
    if (m_data == nullptr || m_fd < 0)
        return false;
    const long long size = currentSize();
    if (size < 0 || (static_cast<unsigned long long>(size) < m_size &&
                     ftruncate(m_fd, static_cast<off_t>(m_size)) != 0))
        return false;
    if (MappingGuard::takeCut(m_guardSlot)) {
        m_remapPending = true;
        if (wasCut)
            *wasCut = true;
    }
    if (m_remapPending) {
        void *again = mmap(m_data, m_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, m_fd, 0);
        if (again == MAP_FAILED) {
            // A failed fixed mapping may leave a hole; private pages keep every access safe.
            mmap(m_data, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                 -1, 0);
            return false;
        }
        m_remapPending = false;
    }
    return true;
}

bool NamedSharedMemory::readAt(std::size_t offset, void *target, std::size_t length) const {
    if (m_fd < 0)
        return false;
    auto *out = static_cast<unsigned char *>(target);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = pread(m_fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // past the end: the object shrank
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool NamedSharedMemory::writeAt(std::size_t offset, const void *source, std::size_t length) {
    if (m_fd < 0)
        return false;
    const auto *in = static_cast<const unsigned char *>(source);
    std::size_t done = 0;
    while (done < length) {
        const ssize_t n = pwrite(m_fd, in + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool NamedSharedMemory::inspect(const std::string &name, Info &info) {
    info = Info{};
    const int fd = shm_open(systemName(name).c_str(), O_RDONLY | kOpenFlags, 0);
    if (fd < 0) {
        if (errno == ENOENT)
            return false;
        info.size = -1; // there, but not ours to look at
        return true;
    }
    struct stat status {};
    if (fstat(fd, &status) == 0) {
        info.size = static_cast<long long>(status.st_size);
        info.ours = S_ISREG(status.st_mode) && status.st_uid == geteuid();
    } else {
        info.size = -1;
    }
    ::close(fd);
    return true;
}

} // namespace platform
