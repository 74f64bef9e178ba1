/*
 * Starts a helper program with its stdout on a pipe and counts it as ready once it writes 'R'
 * there. From then on waitpid is called in one place, which keeps the exit status and remembers
 * that the child has been reaped, so asking whether it runs, how it ended, or destroying the
 * object can follow in any order.
 */
#include "HolderProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

HolderProcess::HolderProcess(const std::string &program, const std::string &mode,
                             const std::string &file) {
    int readyPipe[2];
    if (pipe2(readyPipe, O_CLOEXEC) != 0)
        return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy, so the child keeps its stdout while both original
    // pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, readyPipe[1], STDOUT_FILENO);
    char *argv[] = {const_cast<char *>(program.c_str()), const_cast<char *>(mode.c_str()),
                    const_cast<char *>(file.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0)
        pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // Closed before the wait, so a child that exits early gives end of file instead of using up
    // the five seconds.
    close(readyPipe[1]);
    if (pid_ > 0) {
        pollfd entry{readyPipe[0], POLLIN, 0};
        char byte = 0;
        ready_ = poll(&entry, 1, 5000) == 1 && read(readyPipe[0], &byte, 1) == 1 && byte == 'R';
    }
    close(readyPipe[0]);
}

HolderProcess::~HolderProcess() {
    if (pid_ > 0 && !ended_) {
        kill(pid_, SIGKILL);
        collect(0);
    }
}

bool HolderProcess::collect(int waitFlags) {
    // A reaped id may be given to another process, so it must not be waited for or signalled
    // again.
    if (ended_)
        return true;
    pid_t result;
    do {
        result = waitpid(pid_, &status_, waitFlags);
    } while (result < 0 && errno == EINTR);
    ended_ = result == pid_;
    return ended_;
}

bool HolderProcess::running() {
    return pid_ > 0 && !collect(WNOHANG);
}

std::string HolderProcess::outcome() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!ended_)
        return "running";
    if (WIFEXITED(status_))
        return "exit " + std::to_string(WEXITSTATUS(status_));
    return "signal " + std::to_string(WTERMSIG(status_));
}
