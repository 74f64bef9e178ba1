/*
 * Replaces a file by way of a temporary in the same folder. The order is open, any number of write
 * or copyFrom calls, then commit, which flushes, closes and renames; discard, also run by the
 * destructor, removes a temporary that was not committed. The first failure is kept and makes
 * later writes and the commit fail until open starts afresh. The name pattern open builds is the
 * one isTemporaryName recognises, so removeStaleTemporaries finds what a crash left.
 */
#include "platform/AtomicFile.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

constexpr char kMarker[] = ".vh-unsaved-";
// sizeof counts the terminating zero, which is not part of the name; 12 characters remain.
constexpr std::size_t kMarkerLength = sizeof kMarker - 1;
constexpr std::size_t kRandomLength = 6; // mkostemp's letters and digits

std::string folderOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // A slash at index 0 means the root folder: "/a" gives "/", where the plain cut would give an
    // empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string &path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

AtomicFile::AtomicFile(std::string target, mode_t mode)
    : m_target(std::move(target)), m_mode(mode) {}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::fail(int errorNumber, const std::string &what) {
    // Only the first failure is recorded, so a later one that merely follows from it cannot hide
    // the cause.
    if (m_errorNumber == 0) {
        m_errorNumber = errorNumber;
        m_error = what + ": " + std::strerror(errorNumber);
    }
    return false;
}

bool AtomicFile::open() {
    discard();
    m_errorNumber = 0;
    m_error.clear();
    const std::string name = nameOf(m_target);
    if (name.empty())
        return fail(EINVAL, m_target + " names no file");
    const std::string folder = folderOf(m_target);
    std::string pattern = folder + "/." + name + kMarker + std::string(kRandomLength, 'X');
    // mkostemp overwrites the X's in place, so it needs a writable, zero-terminated buffer; the
    // finished name is read back from it.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    m_fd = mkostemp(buffer.data(), O_CLOEXEC);
    if (m_fd < 0)
        return fail(errno, "cannot write in " + folder);
    m_temporary = buffer.data();
    if (fchmod(m_fd, m_mode) != 0) {
        const int error = errno;
        discard();
        return fail(error, "cannot set the mode of " + m_temporary);
    }
    return true;
}

bool AtomicFile::write(const void *data, std::size_t size) {
    if (m_fd < 0 || m_errorNumber != 0)
        return m_errorNumber == 0 ? fail(EBADF, m_target + " is not open") : false;
    const auto *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(m_fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno, "cannot write " + m_target);
        }
        // The system may take fewer bytes than asked: if 60 of 100 are accepted, the pointer moves
        // on by 60 and the next round offers the other 40.
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool AtomicFile::commit() {
    if (m_fd < 0 || m_errorNumber != 0) {
        if (m_errorNumber == 0)
            fail(EBADF, m_target + " is not open");
        discard();
        return false;
    }
    // Data on disk before the name points at it: a crash after the rename must not leave an
    // empty file where the old one was.
    if (fsync(m_fd) != 0)
        fail(errno, "cannot flush " + m_target);
    // The descriptor is closed even after a failed fsync, but a close error counts only when none
    // came before. m_fd is then reset so that discard does not close it a second time.
    if (::close(m_fd) != 0 && m_errorNumber == 0)
        fail(errno, "cannot close " + m_target);
    m_fd = -1;
    if (m_errorNumber == 0 && std::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        fail(errno, "cannot replace " + m_target);
    if (m_errorNumber != 0) {
        discard();
        return false;
    }
    // The temporary has become the target; clearing its name leaves discard and the destructor
    // nothing to unlink.
    m_temporary.clear();
    return true;
}

void AtomicFile::discard() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
}

bool AtomicFile::copyFrom(int sourceFd, const std::function<void(long long copied)> &copied) {
    std::vector<char> buffer(1 << 16);
    long long total = 0;
    for (;;) {
        const ssize_t got = ::read(sourceFd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(errno, "cannot read what goes into " + m_target);
        // An empty source never reaches write, so an earlier failure has to be reported from here.
        if (got == 0)
            return m_errorNumber == 0;
        if (!write(buffer.data(), static_cast<std::size_t>(got)))
            return false;
        total += got;
        if (copied)
            copied(total);
    }
}

bool AtomicFile::writeWhole(const std::string &target, const void *data, std::size_t size,
                            mode_t mode, std::string *error) {
    AtomicFile file(target, mode);
    // The chain stops at the first step that fails; the destructor clears up any temporary still
    // there.
    const bool ok = file.open() && file.write(data, size) && file.commit();
    if (!ok && error)
        *error = file.error();
    return ok;
}

bool AtomicFile::isTemporaryName(const std::string &name, const std::string &targetName) {
    // "." + target + marker + six letters or digits, with a target of at least one character.
    if (name.size() < 2 + kMarkerLength + kRandomLength || name[0] != '.')
        return false;
    // Counted from the end, since the target's own name may contain the marker.
    // ".a.vh-unsaved-Ab12Cd" has 20 characters, so markerAt is 20 - 6 - 12 = 2.
    const std::size_t markerAt = name.size() - kRandomLength - kMarkerLength;
    if (name.compare(markerAt, kMarkerLength, kMarker) != 0)
        return false;
    for (std::size_t i = markerAt + kMarkerLength; i < name.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return false;
    if (markerAt < 2)
        return false;
    // markerAt - 1 is the length of the name between the leading dot and the marker. It must equal
    // the target's, so "config.ini" does not claim a temporary of "config.ini.backup".
    return targetName.empty() ||
           (markerAt - 1 == targetName.size() && name.compare(1, markerAt - 1, targetName) == 0);
}

int AtomicFile::removeStaleTemporaries(const std::string &folder, const std::string &targetName) {
    DIR *dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent *entry = readdir(dir)) {
        if (!isTemporaryName(entry->d_name, targetName))
            continue;
        struct stat info {};
        // The entry itself is examined, not what a link points to, so a symbolic link with a
        // matching name stays.
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
            unlinkat(dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
}

} // namespace platform
