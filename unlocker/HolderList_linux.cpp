#include "HolderList.h"

#include "ProcInfo.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ostrelid {

namespace {

// The file is matched by identity, so a holder is found whatever name it opened the file by,
// and a file that only shares the name (in another mount namespace, or replaced since) is not
// taken for it.
struct Target {
    dev_t device = 0;
    ino_t inode = 0;
    // The identity /proc/<pid>/maps shows for a mapping of the file. It differs from stat's on
    // layered file systems (overlayfs shows the layer's device), so it is learnt by mapping the
    // file here and reading our own maps line.
    bool haveMappedIdentity = false;
    dev_t mappedDevice = 0;
    unsigned long long mappedInode = 0;
};

bool parseMapsLine(const char *line, unsigned long long &start, dev_t &device,
                   unsigned long long &inode) {
    unsigned int major = 0, minor = 0;
    if (std::sscanf(line, "%llx-%*s %*s %*s %x:%x %llu", &start, &major, &minor, &inode) != 4)
        return false;
    device = makedev(major, minor);
    return true;
}

void learnMappedIdentity(const char *path, Target &target) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return;
    // A mapping beyond the end of an empty file is allowed as long as nothing touches it.
    void *address = mmap(nullptr, 1, PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (address == MAP_FAILED)
        return;
    const unsigned long long wanted = reinterpret_cast<std::uintptr_t>(address);
    if (FILE *maps = std::fopen("/proc/self/maps", "re")) {
        char *line = nullptr;
        std::size_t capacity = 0;
        while (getline(&line, &capacity, maps) > 0) {
            unsigned long long start = 0, inode = 0;
            dev_t device = 0;
            if (parseMapsLine(line, start, device, inode) && start == wanted) {
                target.haveMappedIdentity = true;
                target.mappedDevice = device;
                target.mappedInode = inode;
                break;
            }
        }
        std::free(line);
        std::fclose(maps);
    }
    munmap(address, 1);
}

bool parsePid(const char *name, unsigned long &pid) {
    if (*name < '1' || *name > '9')
        return false;
    char *end = nullptr;
    pid = std::strtoul(name, &end, 10);
    return *end == '\0';
}

bool holdsOpen(unsigned long pid, const Target &target) {
    char folder[64];
    std::snprintf(folder, sizeof folder, "/proc/%lu/fd", pid);
    DIR *dir = opendir(folder);
    if (!dir)
        return false; // ended, or not ours to inspect
    bool found = false;
    while (const dirent *entry = readdir(dir)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9')
            continue;
        // Each entry stands for the open file itself, whatever name it was opened by.
        struct stat info;
        if (fstatat(dirfd(dir), entry->d_name, &info, 0) == 0 && info.st_dev == target.device &&
            info.st_ino == target.inode) {
            found = true;
            break;
        }
    }
    closedir(dir);
    return found;
}

// A file mapped into memory stays in use after its descriptor is closed (libraries, for one).
// Each maps line carries the mapped file's device and inode; the path on the line is only a
// name, which may stand for another file in the holder's view of the system.
bool holdsMapped(unsigned long pid, const Target &target) {
    char mapsPath[64];
    std::snprintf(mapsPath, sizeof mapsPath, "/proc/%lu/maps", pid);
    FILE *maps = std::fopen(mapsPath, "re");
    if (!maps)
        return false;
    bool found = false;
    char *line = nullptr;
    std::size_t capacity = 0;
    while (!found && getline(&line, &capacity, maps) > 0) {
        unsigned long long start = 0, inode = 0;
        dev_t device = 0;
        if (!parseMapsLine(line, start, device, inode) || inode == 0)
            continue;
        found = (device == target.device && inode == target.inode) ||
                (target.haveMappedIdentity && device == target.mappedDevice &&
                 inode == target.mappedInode);
    }
    std::free(line);
    std::fclose(maps);
    return found;
}

} // namespace

bool listHolders(const char *path, std::vector<ProcessRecord> &holders) {
    holders.clear();
    Target target;
    struct stat info;
    if (stat(path, &info) != 0)
        return false;
    target.device = info.st_dev;
    target.inode = info.st_ino;
    if (S_ISREG(info.st_mode))
        learnMappedIdentity(path, target);

    DIR *proc = opendir("/proc");
    if (!proc)
        return false;
    const unsigned long self = static_cast<unsigned long>(getpid());
    while (const dirent *entry = readdir(proc)) {
        unsigned long pid = 0;
        if (!parsePid(entry->d_name, pid) || pid == self)
            continue;
        if (!holdsOpen(pid, target) && !holdsMapped(pid, target))
            continue;
        ProcessRecord record;
        record.pid = pid;
        if (!readStartTime(pid, record.startTime))
            continue; // ended while we looked
        record.appName = readAppName(pid);
        holders.push_back(std::move(record));
    }
    closedir(proc);
    std::sort(holders.begin(), holders.end(),
              [](const ProcessRecord &a, const ProcessRecord &b) { return a.pid < b.pid; });
    return true;
}

bool isSameProcess(const ProcessRecord &record) {
    std::uint64_t startTime = 0;
    return readStartTime(record.pid, startTime) && startTime == record.startTime &&
           !isZombie(record.pid);
}

} // namespace ostrelid
