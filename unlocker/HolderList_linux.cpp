#include "HolderList.h"

#include "ProcInfo.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ostrelid {

namespace {

// The file is matched by identity, so a holder is found whatever name it opened the file by.
struct Target {
    dev_t device = 0;
    ino_t inode = 0;
    std::string canonicalPath;
};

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
        unsigned int major = 0, minor = 0;
        unsigned long long inode = 0;
        int pathStart = 0;
        if (std::sscanf(line, "%*s %*s %*s %x:%x %llu %n", &major, &minor, &inode, &pathStart) <
                3 ||
            inode == 0)
            continue;
        if (makedev(major, minor) == target.device && inode == target.inode) {
            found = true;
            break;
        }
        // Some file systems (overlays) show the lower layer's numbers here; the name still tells.
        std::string path = line + pathStart;
        while (!path.empty() && path.back() == '\n')
            path.pop_back();
        found = !target.canonicalPath.empty() && path == target.canonicalPath;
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
    if (char *resolved = realpath(path, nullptr)) {
        target.canonicalPath = resolved;
        std::free(resolved);
    }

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
