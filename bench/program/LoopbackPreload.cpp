// Loaded with LD_PRELOAD into the unchanged program: one more video node, /dev/video63, that
// answers like a v4l2loopback device from a written-down machine (VH_LOOPBACK_MACHINE), so the
// program's virtual camera negotiates and writes real frames without a kernel module. Every
// other call goes to the C library untouched. At exit, and every 50 frames, a summary of what
// the device took goes to VH_LOOPBACK_REPORT.
#include "ReplayLoopbackIo.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

namespace {

constexpr const char *kNode = "/dev/video63";
constexpr const char *kEntry = "video63";

template <typename F> F real(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The replay's own system calls (its eventfd handles) must reach the C library directly.
thread_local bool t_inside = false;

struct Inside {
    Inside() { t_inside = true; }
    ~Inside() { t_inside = false; }
};

class Device {
public:
    static Device &get() {
        static Device device;
        return device;
    }
    ReplayLoopbackIo *io() { return m_io.get(); }
    bool owns(int fd) {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_fds.count(fd) != 0;
    }
    void add(int fd) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_fds.insert(fd);
    }
    void remove(int fd) {
        std::lock_guard<std::mutex> hold(m_lock);
        m_fds.erase(fd);
    }
    void report() {
        if (!m_io)
            return;
        const char *path = std::getenv("VH_LOOPBACK_REPORT");
        if (path == nullptr)
            return;
        const ReplayLoopbackIo::State state = m_io->state(kNode);
        // Written aside and renamed over the report, so the benchmark, which reads it at any
        // moment, never finds it emptied for the rewrite (it then counted no frames at all).
        const std::string whole = path, part = whole + ".part";
        {
            std::ofstream out(part, std::ios::trunc);
            out << "frames " << state.framesWritten << "\nwidth " << state.width << "\nheight "
                << state.height << "\nformat_changes " << state.formatChanges << "\n";
        }
        std::rename(part.c_str(), whole.c_str());
    }
    ~Device() {
        Inside inside;
        report();
    }

private:
    Device() {
        Inside inside;
        const char *machine = std::getenv("VH_LOOPBACK_MACHINE");
        if (machine == nullptr)
            return;
        std::ifstream file(machine);
        std::stringstream text;
        text << file.rdbuf();
        std::string error;
        m_io = ReplayLoopbackIo::fromText(text.str(), &error);
        if (!m_io)
            std::fprintf(stderr, "loopback preload: %s: %s\n", machine, error.c_str());
    }
    std::shared_ptr<ReplayLoopbackIo> m_io;
    std::mutex m_lock;
    std::set<int> m_fds;
};

bool ours(const char *path) {
    return !t_inside && path != nullptr && std::strcmp(path, kNode) == 0 && Device::get().io();
}

std::mutex g_dirLock;
std::set<DIR *> g_devDirs;
dirent g_entry;

} // namespace

extern "C" {

DIR *opendir(const char *name) {
    DIR *dir = real<DIR *(*)(const char *)>("opendir")(name);
    if (dir != nullptr && !t_inside && std::strcmp(name, "/dev") == 0) {
        std::lock_guard<std::mutex> hold(g_dirLock);
        g_devDirs.insert(dir);
    }
    return dir;
}

int closedir(DIR *dir) {
    {
        std::lock_guard<std::mutex> hold(g_dirLock);
        g_devDirs.erase(dir);
    }
    return real<int (*)(DIR *)>("closedir")(dir);
}

dirent *readdir(DIR *dir) {
    dirent *entry = real<dirent *(*)(DIR *)>("readdir")(dir);
    if (entry != nullptr || t_inside || !Device::get().io())
        return entry;
    std::lock_guard<std::mutex> hold(g_dirLock);
    if (g_devDirs.erase(dir) == 0)
        return nullptr;
    // The real listing has ended: the extra node comes last, once per listing.
    std::memset(&g_entry, 0, sizeof g_entry);
    g_entry.d_type = DT_CHR;
    std::strncpy(g_entry.d_name, kEntry, sizeof g_entry.d_name - 1);
    return &g_entry;
}

int stat(const char *path, struct stat *info) {
    if (ours(path)) {
        std::memset(info, 0, sizeof *info);
        info->st_mode = S_IFCHR | 0660;
        info->st_rdev = makedev(81, 63);
        return 0;
    }
    return real<int (*)(const char *, struct stat *)>("stat")(path, info);
}

int open(const char *path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (ours(path)) {
        Inside inside;
        const int fd = Device::get().io()->open(path);
        if (fd >= 0)
            Device::get().add(fd);
        return fd;
    }
    return real<int (*)(const char *, int, ...)>("open")(path, flags, mode);
}

int open64(const char *path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if (ours(path))
        return open(path, flags, mode);
    return real<int (*)(const char *, int, ...)>("open64")(path, flags, mode);
}

int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    if (!t_inside && Device::get().io() && Device::get().owns(fd)) {
        Inside inside;
        return Device::get().io()->ioctl(fd, request, arg);
    }
    return real<int (*)(int, unsigned long, ...)>("ioctl")(fd, request, arg);
}

ssize_t write(int fd, const void *data, size_t size) {
    if (!t_inside && Device::get().io() && Device::get().owns(fd)) {
        Inside inside;
        const ssize_t written = Device::get().io()->write(fd, data, size);
        if (Device::get().io()->state(kNode).framesWritten % 50 == 0)
            Device::get().report();
        return written;
    }
    return real<ssize_t (*)(int, const void *, size_t)>("write")(fd, data, size);
}

int close(int fd) {
    if (!t_inside && Device::get().io() && Device::get().owns(fd)) {
        Device::get().remove(fd);
        Inside inside;
        return Device::get().io()->close(fd);
    }
    return real<int (*)(int)>("close")(fd);
}
}
