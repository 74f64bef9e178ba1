#include "HolderProcess.h"
#include "Installer.h"
#include "Scratch.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// An X server of the test's own, started without the extension that names a window's owner;
// DISPLAY points at it while the object lives.
class DisplayWithoutOwners {
public:
    DisplayWithoutOwners() {
        int numberPipe[2];
        if (pipe2(numberPipe, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, numberPipe[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const char *argv[] = {"Xvfb", "-displayfd", "3",          "-nolisten",
                              "tcp",  "-extension", "X-Resource", nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char **>(argv), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(numberPipe[1]);
        std::string number;
        pollfd entry{numberPipe[0], POLLIN, 0};
        char c = 0;
        while (pid_ > 0 && poll(&entry, 1, 10000) == 1 && read(numberPipe[0], &c, 1) == 1 &&
               c != '\n')
            number += c;
        close(numberPipe[0]);
        if (number.empty())
            return;
        if (const char *previous = std::getenv("DISPLAY"))
            previous_ = previous;
        setenv("DISPLAY", (":" + number).c_str(), 1);
        ready_ = true;
    }
    ~DisplayWithoutOwners() {
        if (ready_)
            setenv("DISPLAY", previous_.c_str(), 1);
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string previous_;
};

} // namespace

// Programs with windows on the display are asked through their windows first, the way their own
// close button would ask; a signal is the fallback for a program whose windows cannot be asked.
TEST(UnlockerOnX11, WindowsAreAskedToCloseBeforeAnySignal) {
    ASSERT_NE(nullptr, std::getenv("DISPLAY"));
    HolderProcess bystander(OSTRELID_TEST_HOLDER, "window", makeScratchFile("bystander.dat"));
    ASSERT_TRUE(bystander.ready());
    const std::string file = makeScratchFile("windowed.dat");

    const struct {
        const char *mode;
        const char *outcome;
    } cases[] = {
        {"window", "exit 7"},                // closed by itself on WM_DELETE_WINDOW
        {"window-framed", "exit 7"},         // the same, inside a window manager's frame
        {"window-no-protocol", "signal 15"}, // cannot be asked through its window
        {"window-stubborn", "signal 9"},     // ignores every polite request
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        Installer installer;
        ASSERT_TRUE(installer.loaded());
        installer.answer({OSTRELID_ANSWER_OK});
        HolderProcess holder(holderCopy("windowed"), c.mode, file);
        ASSERT_TRUE(holder.ready());
        EXPECT_EQ(0, installer.killRelatedProgress(file.c_str()));
        EXPECT_EQ(1u, installer.questions().size());
        EXPECT_EQ(c.outcome, holder.outcome());
    }
    EXPECT_TRUE(bystander.running());
}

// A window's claim to belong to a process is written by whoever made the window; only the X
// server's word that the process owns it lets the unlocker ask through it.
TEST(UnlockerOnX11, WindowClaimingTheHolderIsNotAsked) {
    ASSERT_NE(nullptr, std::getenv("DISPLAY"));
    const std::string file = makeScratchFile("claimed.dat");
    Installer installer;
    ASSERT_TRUE(installer.loaded());
    installer.answer({OSTRELID_ANSWER_OK});
    HolderProcess holder(holderCopy("claimed"), "open", file);
    ASSERT_TRUE(holder.ready());
    HolderProcess impostor(OSTRELID_TEST_HOLDER, "window-claims:" + std::to_string(holder.pid()),
                           makeScratchFile("impostor.dat"));
    ASSERT_TRUE(impostor.ready());
    EXPECT_EQ(0, installer.killRelatedProgress(file.c_str()));
    EXPECT_EQ("signal 15", holder.outcome());
    EXPECT_TRUE(impostor.running());
}

// Where the server cannot name a window's owner, no window is trusted: signals do the work.
TEST(UnlockerOnX11, WithoutOwnerCheckSignalsAreUsed) {
    DisplayWithoutOwners display;
    ASSERT_TRUE(display.ready());
    const std::string file = makeScratchFile("unconfirmed.dat");
    Installer installer;
    ASSERT_TRUE(installer.loaded());
    installer.answer({OSTRELID_ANSWER_OK});
    HolderProcess holder(holderCopy("unconfirmed"), "window", file); // ignores SIGTERM
    ASSERT_TRUE(holder.ready());
    EXPECT_EQ(0, installer.killRelatedProgress(file.c_str()));
    EXPECT_EQ("signal 9", holder.outcome());
}
