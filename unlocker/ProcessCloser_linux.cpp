#include "ProcessCloser.h"

#include "HolderList.h"
#include "X11Windows.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace ostrelid {

namespace {

using Clock = std::chrono::steady_clock;

// A pidfd names one process for good, so no signal can reach a later process given the same id.
// Called through syscall() so the library does not need a recent C library to load.
int openPidfd(unsigned long pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

int signalPidfd(int pidfd, int signal) {
#ifdef SYS_pidfd_send_signal
    return static_cast<int>(syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

// Waits until the process ends (readable pidfd) or the time runs out.
bool waitForExit(int pidfd, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{pidfd, POLLIN, 0};
        const int ready = poll(&entry, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Windows first, the way the program's own close button would; a signal when it has none.
void askPolitely(const ProcessRecord &record, int pidfd) {
    if (postCloseToWindows(record.pid) > 0)
        return;
    if (pidfd >= 0)
        signalPidfd(pidfd, SIGTERM);
    else if (isSameProcess(record))
        kill(static_cast<pid_t>(record.pid), SIGTERM);
}

// Kernels without pidfds: the id is checked against the recorded start time before each signal.
int closeByProcessId(const ProcessRecord &record) {
    const pid_t pid = static_cast<pid_t>(record.pid);
    if (!isSameProcess(record) || kill(pid, 0) != 0)
        return 0;
    askPolitely(record, -1);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kPoliteCloseMs);
    while (Clock::now() < deadline) {
        if (!isSameProcess(record))
            return 1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (isSameProcess(record))
        kill(pid, SIGKILL);
    return 1;
}

} // namespace

int closeOrTerminateProcess(const ProcessRecord &record) {
    const int pidfd = openPidfd(record.pid);
    if (pidfd < 0) {
        if (errno == ESRCH)
            return 0;
        return closeByProcessId(record);
    }
    // The id may have been handed to another process before the pidfd was taken; the start time
    // settles which process the pidfd now names. A process we may not signal is left alone.
    if (!isSameProcess(record) || signalPidfd(pidfd, 0) != 0) {
        close(pidfd);
        return 0;
    }
    askPolitely(record, pidfd);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kPoliteCloseMs);
    if (!waitForExit(pidfd, deadline))
        signalPidfd(pidfd, SIGKILL);
    close(pidfd);
    return 1;
}

} // namespace ostrelid
