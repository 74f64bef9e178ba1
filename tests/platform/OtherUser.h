#pragma once
// Runs a piece of test setup as another user (nobody), the way a second local account would
// prepare a trap. Needs root; tests skip themselves otherwise.
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

constexpr uid_t kOtherUser = 65534;

inline bool canActAsOtherUser() {
    return geteuid() == 0;
}

// Forks, drops to the other user and runs `work` there; true when it returned true.
template <typename Work> bool asOtherUser(Work work) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        if (setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
            setresuid(kOtherUser, kOtherUser, kOtherUser) != 0)
            _exit(2);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A shared-memory object of the other user's, of this size and mode, under the full system name.
inline bool makeForeignObject(const std::string &systemName, std::size_t size, mode_t mode) {
    return asOtherUser([&] {
        const int fd = shm_open(systemName.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
        if (fd < 0)
            return false;
        const bool ok = fchmod(fd, mode) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
        close(fd);
        return ok;
    });
}

} // namespace testsupport
