/*
 * Reads from /proc when a process started, whether it has ended and what name to show for it.
 * Start time and state are both parsed from the stat line, beginning behind the command name.
 * Nothing is cached, so two calls with the same id may describe different processes.
 */
#include "ProcInfo.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace ostrelid {

namespace {

// Reads a small /proc file of one process into `buffer` as a NUL-terminated string.
bool readProcFile(unsigned long pid, const char *name, char *buffer, std::size_t size) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%lu/%s", pid, name);
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t used = 0;
    // One byte stays reserved for the terminator, so longer content is cut to fit the buffer
    // without an error.
    while (used + 1 < size) {
        const ssize_t got = read(fd, buffer + used, size - 1 - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    close(fd);
    buffer[used] = '\0';
    return used > 0;
}

// The fields of /proc/<pid>/stat after the command name, which may itself hold spaces and ')'.
const char *fieldsAfterName(char *stat) {
    // For "7 (a) b) S 1" the last ')' leaves " S 1"; stopping at the first would take "b)" for the
    // state and shift every later field.
    const char *close = std::strrchr(stat, ')');
    return close ? close + 1 : nullptr;
}

} // namespace

bool readStartTime(unsigned long pid, std::uint64_t &startTime) {
    char stat[1024];
    if (!readProcFile(pid, "stat", stat, sizeof stat))
        return false;
    const char *p = fieldsAfterName(stat);
    if (!p)
        return false;
    // Field 3 (state) comes first; the start time is field 22.
    for (int field = 3; field < 22; ++field) {
        // Each pass steps over one field, so 19 passes (fields 3 to 21) leave `p` at the space
        // before field 22, which strtoull skips.
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;
        if (!*p)
            return false;
    }
    char *end = nullptr;
    // strtoull reports overflow only through errno, so an old value must be cleared first.
    errno = 0;
    const unsigned long long value = std::strtoull(p, &end, 10);
    if (end == p || errno != 0)
        return false;
    startTime = value;
    return true;
}

// A stat file that cannot be read counts as ended, because the entry disappears with the process;
// a line without ')' counts as still running.
bool isZombie(unsigned long pid) {
    char stat[1024];
    if (!readProcFile(pid, "stat", stat, sizeof stat))
        return true;
    const char *p = fieldsAfterName(stat);
    if (!p)
        return false;
    while (*p == ' ')
        ++p;
    return *p == 'Z' || *p == 'X';
}

std::string readAppName(unsigned long pid) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%lu/exe", pid);
    char target[PATH_MAX + 1];
    // readlink adds no terminator, so the string is built from the returned length.
    const ssize_t length = readlink(link, target, PATH_MAX);
    if (length > 0) {
        std::string path(target, static_cast<std::size_t>(length));
        // Linux appends this mark once the running executable has been unlinked, as when it is
        // replaced: "/opt/editor (deleted)" still yields "editor".
        const std::string deleted = " (deleted)";
        if (path.size() > deleted.size() &&
            path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
            path.resize(path.size() - deleted.size());
        const std::size_t slash = path.rfind('/');
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (!name.empty())
            return name;
    }
    // Reached when the exe link cannot be read, as for kernel threads or, without privileges,
    // other users' processes.
    char comm[64];
    if (readProcFile(pid, "comm", comm, sizeof comm)) {
        std::string name(comm);
        while (!name.empty() && (name.back() == '\n' || name.back() == ' '))
            name.pop_back();
        return name;
    }
    return std::string();
}

} // namespace ostrelid
