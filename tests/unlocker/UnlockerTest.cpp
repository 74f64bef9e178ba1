/*
 * Runs the unlocker against real processes that hold scratch files, then checks the questions
 * asked, the return value and how each process ended. Most tests follow one path: create a file,
 * script the answers, start a holder and wait until it is ready, call the library, then compare.
 * The later tests call the listing and closing functions directly, to check that a process is
 * matched by id and start time and a file by its identity, not its path.
 */
#include "HolderList.h"
#include "HolderProcess.h"
#include "Installer.h"
#include "ProcessCloser.h"
#include "Scratch.h"

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

namespace {

const std::string kHolder = OSTRELID_TEST_HOLDER;
const std::string kTerminated = "signal 15";
const std::string kKilled = "signal 9";

// Must equal the library's text byte for byte, with the program name inserted unchanged.
std::string expectedQuestion(const std::string &name) {
    return "程序" + name + "正在使用Vantorelle直播伴侣，必须关闭才能继续安装，是否关闭程序？";
}

// Sets environment variables for one scope (nullptr removes one) and restores them afterwards.
class EnvironmentScope {
public:
    void set(const char *name, const char *value) {
        const char *old = std::getenv(name);
        // The value is copied because setenv may invalidate the pointer from getenv. The flag
        // tells a variable that was set but empty from one that was not set.
        saved_.push_back({name, old ? old : "", old != nullptr});
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentScope() {
        // Undone in reverse, so if one name was set twice, the value from before the first change
        // is restored last.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->existed)
                setenv(it->name.c_str(), it->value.c_str(), 1);
            else
                unsetenv(it->name.c_str());
        }
    }

private:
    struct Saved {
        std::string name, value;
        bool existed;
    };
    std::vector<Saved> saved_;
};

// A file that cannot be opened gives an empty list, which the dialog test reads as "the dialog
// program was never run".
Strings readLines(const std::string &path) {
    Strings lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

} // namespace

TEST(Unlocker, NothingToCloseAsksNobody) {
    Installer installer;
    ASSERT_TRUE(installer.loaded());
    // OK is scripted although no question is expected: a wrongly found holder would then really be
    // closed, and the bystander check would notice.
    installer.answer({OSTRELID_ANSWER_OK, OSTRELID_ANSWER_OK});
    HolderProcess bystander(kHolder, "open", makeScratchFile("other.dat"));
    ASSERT_TRUE(bystander.ready());
    const std::string unheld = makeScratchFile("unheld.dat");
    const std::string own = makeScratchFile("own.dat");
    const std::string missing = scratchFolder() + "/missing.dat";
    // The test process itself now holds own.dat, so the call has to leave its caller out of the
    // holders.
    const int ownDescriptor = open(own.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(ownDescriptor, 0);

    const struct {
        const char *label;
        const char *path;
    } cases[] = {{"no path", nullptr},
                 {"empty path", ""},
                 {"file nobody holds", unheld.c_str()},
                 {"file only the caller holds", own.c_str()},
                 {"file that does not exist", missing.c_str()}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(0, installer.killRelatedProgress(c.path));
    }
    close(ownDescriptor);
    EXPECT_TRUE(installer.questions().empty());
    EXPECT_TRUE(bystander.running());
    EXPECT_EQ(0, installer.unLockInXP());
}

TEST(Unlocker, FindsTheFileHoweverItIsHeldOrNamed) {
    const std::string file = makeScratchFile("held.dat");
    const std::string hardLink = scratchFolder() + "/hard-link.dat";
    const std::string symbolicLink = scratchFolder() + "/symbolic-link.dat";
    // A hard link is a second name for the same inode, and no path resolution leads from one name
    // to the other, so only comparing the files themselves finds this holder.
    ASSERT_EQ(0, link(file.c_str(), hardLink.c_str()));
    ASSERT_EQ(0, symlink(file.c_str(), symbolicLink.c_str()));

    const struct {
        const char *label;
        const char *mode;
        std::string path;
    } cases[] = {{"open descriptor", "open", file},
                 {"mapped, descriptor closed", "mapped", file},
                 {"asked for by another hard link", "open", hardLink},
                 {"asked for through a symbolic link", "open", symbolicLink}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        Installer installer;
        installer.answer({OSTRELID_ANSWER_OK});
        // Each round needs a new holder, because the previous one was terminated by the call under
        // test.
        HolderProcess holder(holderCopy("holder-one"), c.mode, file);
        ASSERT_TRUE(holder.ready());
        EXPECT_EQ(0, installer.killRelatedProgress(c.path.c_str()));
        EXPECT_EQ(Strings{expectedQuestion("holder-one")}, installer.questions());
        EXPECT_EQ(Strings{"SetUp"}, installer.captions());
        // Without a display the polite request is SIGTERM, which this holder obeys.
        EXPECT_EQ(kTerminated, holder.outcome());
    }
    // Closing programs without a display never loads the X library.
    EXPECT_EQ(nullptr, dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD));
}

TEST(Unlocker, OkThenCancelClosesOnlyTheFirstHolder) {
    const std::string file = makeScratchFile("shared.dat");
    Installer installer;
    installer.answer({OSTRELID_ANSWER_OK, OSTRELID_ANSWER_CANCEL});
    HolderProcess one(holderCopy("holder-one"), "open", file);
    HolderProcess two(holderCopy("holder-two"), "open", file);
    ASSERT_TRUE(one.ready() && two.ready());

    // Cancel stops the run and gives the refused result, but the holder already closed after the
    // first OK stays closed.
    EXPECT_EQ(OSTRELID_REFUSED, installer.killRelatedProgress(file.c_str()));

    // Holders are asked about in the order of their process ids.
    const bool oneFirst = one.pid() < two.pid();
    // Process ids can wrap around, so the order of starting does not tell which holder is asked
    // about first.
    HolderProcess &first = oneFirst ? one : two;
    HolderProcess &second = oneFirst ? two : one;
    const Strings expected = {expectedQuestion(oneFirst ? "holder-one" : "holder-two"),
                              expectedQuestion(oneFirst ? "holder-two" : "holder-one")};
    EXPECT_EQ(expected, installer.questions());
    EXPECT_EQ(kTerminated, first.outcome());
    EXPECT_TRUE(second.running());
}

TEST(Unlocker, HolderIgnoringThePoliteRequestIsKilledAfterItsGrace) {
    const std::string file = makeScratchFile("stubborn.dat");
    Installer installer;
    installer.answer({OSTRELID_ANSWER_OK});
    HolderProcess holder(kHolder, "stubborn", file);
    ASSERT_TRUE(holder.ready());

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, installer.killRelatedProgress(file.c_str()));
    const auto waited = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(kKilled, holder.outcome());
    // Only the lower bound is checked: the kill must not come before the grace period is over,
    // while the upper end depends on how busy the machine is.
    EXPECT_GE(waited, std::chrono::milliseconds(ostrelid::kPoliteCloseMs));
}

TEST(Unlocker, QuestionNamesTheProgramInFull) {
    const std::string file = makeScratchFile("named.dat");
    // The 250-byte name is far longer than the 15 bytes Linux keeps as a process's short name, so
    // a question built from that would fail here. The others cover non-ASCII text, markup and
    // shell syntax. Each is also used as a file name, so none may contain a slash.
    const std::string names[] = {std::string(250, 'n'), "直播助手", "editor <b>&amp;",
                                 "tool $(touch PWNED); x"};
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        Installer installer;
        installer.answer({OSTRELID_ANSWER_CANCEL});
        HolderProcess holder(holderCopy(name), "open", file);
        ASSERT_TRUE(holder.ready());
        EXPECT_EQ(OSTRELID_REFUSED, installer.killRelatedProgress(file.c_str()));
        EXPECT_EQ(Strings{expectedQuestion(name)}, installer.questions());
        EXPECT_TRUE(holder.running());
    }
}

TEST(Unlocker, WithoutHookTheDesktopDialogDecides) {
    const std::string file = makeScratchFile("dialog.dat");
    const std::string name = "tool $(touch PWNED); x";
    const std::string question = expectedQuestion(name);
    const struct {
        const char *label;
        const char *tool; // fake dialog program placed on PATH, if any
        int toolAnswer;   // its exit status
        bool display;
        bool closes;
    } cases[] = {{"zenity answers OK", "zenity", 0, true, true},
                 {"zenity answers Cancel", "zenity", 1, true, false},
                 {"kdialog answers OK", "kdialog", 0, true, true},
                 {"no dialog program", nullptr, 0, true, false},
                 {"no display", "zenity", 0, false, false}};
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A folder for each case keeps an earlier fake dialog program from being found and ensures
        // that no arguments file is left over from another case.
        const fs::path bin = fs::path(scratchFolder()) / ("bin" + std::to_string(index++));
        fs::create_directories(bin);
        const std::string argsFile = (bin / "arguments").string();
        if (c.tool) {
            const fs::path tool = bin / c.tool;
            // The fake writes each argument on a line of its own and exits with the case's answer.
            // The question has no line break, so one line read back is one whole argument.
            std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << argsFile << "'\nexit "
                                << c.toolAnswer << "\n";
            fs::permissions(tool, fs::perms::owner_all);
        }
        EnvironmentScope environment;
        // The search path holds nothing but this folder, so a dialog program installed on the
        // machine cannot answer instead.
        environment.set("PATH", bin.c_str());
        environment.set("DISPLAY", c.display ? ":77" : nullptr);
        environment.set("WAYLAND_DISPLAY", nullptr);
        environment.set("XDG_CURRENT_DESKTOP", nullptr);

        Installer installer;
        installer.useDesktopDialog();
        HolderProcess holder(holderCopy(name), "open", file);
        ASSERT_TRUE(holder.ready());
        EXPECT_EQ(c.closes ? 0 : OSTRELID_REFUSED, installer.killRelatedProgress(file.c_str()));
        if (c.closes)
            EXPECT_EQ(kTerminated, holder.outcome());
        else
            EXPECT_TRUE(holder.running());

        const Strings args = readLines(argsFile);
        // In the "no display" case the fake zenity is present and would answer OK, so an empty
        // list together with the refusal shows that it was not even started.
        if (!c.tool || !c.display) {
            EXPECT_TRUE(args.empty());
            continue;
        }
        // The question reaches the dialog as one argument, unshortened and uninterpreted.
        auto has = [&](const std::string &a) {
            return std::find(args.begin(), args.end(), a) != args.end();
        };
        if (std::string(c.tool) == "zenity") {
            EXPECT_TRUE(has("--question"));
            EXPECT_TRUE(has("--title=SetUp"));
            EXPECT_TRUE(has("--text=" + question));
        } else {
            const Strings expected = {"--title", "SetUp", "--yesno", question};
            Strings picked;
            // kdialog takes each option and its value as two arguments, so each flag is collected
            // with the argument after it and other arguments are ignored. Testing i + 1 keeps the
            // pair within bounds, and an empty list skips the loop.
            for (std::size_t i = 0; i + 1 < args.size(); ++i)
                if (args[i] == "--title" || args[i] == "--yesno")
                    picked.insert(picked.end(), {args[i], args[i + 1]});
            EXPECT_EQ(expected, picked);
        }
    }
    EXPECT_FALSE(fs::exists("PWNED"));
    EXPECT_FALSE(fs::exists(fs::path(scratchFolder()) / "PWNED"));
}

TEST(Unlocker, ProcessWhoseIdWasTakenOverIsNeverTouched) {
    const std::string file = makeScratchFile("reused.dat");
    HolderProcess holder(kHolder, "open", file);
    ASSERT_TRUE(holder.ready());
    std::vector<ostrelid::ProcessRecord> holders;
    ASSERT_TRUE(ostrelid::listHolders(file.c_str(), holders));
    // Exactly one holder is required here, because the steps below use holders[0] as the record of
    // this very process.
    ASSERT_EQ(1u, holders.size());
    ASSERT_EQ(static_cast<unsigned long>(holder.pid()), holders[0].pid);

    ostrelid::ProcessRecord other = holders[0];
    other.startTime += 1; // the same id, started at another moment: another program
    EXPECT_FALSE(ostrelid::isSameProcess(other));
    // Zero means nothing was closed. The altered record goes first, while the process is still
    // alive, so that a wrong signal would show in the next check.
    EXPECT_EQ(0, ostrelid::closeOrTerminateProcess(other));
    EXPECT_TRUE(holder.running());

    EXPECT_TRUE(ostrelid::isSameProcess(holders[0]));
    EXPECT_EQ(1, ostrelid::closeOrTerminateProcess(holders[0]));
    // outcome() also reaps the holder. Until then the ended process would keep its id as a zombie,
    // so this has to come before the last call.
    EXPECT_EQ(kTerminated, holder.outcome());
    // Once it has ended and been collected, there is nothing left to open.
    EXPECT_EQ(0, ostrelid::closeOrTerminateProcess(holders[0]));
}

namespace {

// A process that maps whatever `path` names in a mount namespace of its own; with `other`, that
// is another file bound over the path, which only this process sees there.
class NamespacedMapper {
public:
    NamespacedMapper(const std::string &path, const std::string &other) {
        int ready[2];
        if (pipe(ready) != 0)
            return;
        // The child is a fork without exec, so it must never return into the test framework: it
        // reports one byte and then sleeps until the destructor kills it.
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            char result = 'F';
            // The new namespace starts with the parent's propagation settings. Making every mount
            // private first keeps the bind mount below from spreading back to the rest of the
            // system, where the test's own view of the path would change too.
            if (unshare(CLONE_NEWNS) == 0 &&
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                (other.empty() ||
                 mount(other.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0)) {
                const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
                // The scratch file is shorter than the 4096 bytes mapped, which mmap allows; the
                // pages are never read, as the mapping only has to exist.
                if (fd >= 0 && mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0) != MAP_FAILED)
                    result = 'R';
                if (fd >= 0)
                    close(fd); // held only through the mapping
            }
            (void)!write(ready[1], &result, 1);
            while (true)
                pause();
        }
        // With the parent's write end closed, a child that dies before reporting gives end of
        // file, and the read below does not block forever.
        close(ready[1]);
        char byte = 0;
        ready_ = pid_ > 0 && read(ready[0], &byte, 1) == 1 && byte == 'R';
        close(ready[0]);
    }
    ~NamespacedMapper() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            // Reaping after the kill leaves no zombie whose id could still turn up in a later
            // listing.
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }
    unsigned long pid() const { return static_cast<unsigned long>(pid_); }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// A failed listing is reported as a test failure of its own, so a false result is not mistaken for
// "not a holder". Other holders of the file are ignored.
bool listed(const std::string &path, unsigned long pid) {
    std::vector<ostrelid::ProcessRecord> holders;
    EXPECT_TRUE(ostrelid::listHolders(path.c_str(), holders));
    for (const auto &holder : holders)
        if (holder.pid == pid)
            return true;
    return false;
}

} // namespace

// Mappings are matched by the file itself, not by its name: a process in another mount
// namespace that maps a different file under the same path does not hold ours and must never
// be closed for it.
TEST(Unlocker, SameNameInAnotherMountNamespaceIsNotOurFile) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root for a mount namespace";
    const std::string file = makeScratchFile("shared-name.dat");
    const std::string other = makeScratchFile("other-file.dat");
    {
        // In this process's view the path of shared-name.dat leads to the inode of other-file.dat.
        // A match by path would list it for the wrong file; a match by inode lists it only for the
        // second.
        NamespacedMapper stranger(file, other);
        if (!stranger.ready())
            GTEST_SKIP() << "mount namespaces are not available here";
        EXPECT_FALSE(listed(file, stranger.pid()));
        EXPECT_TRUE(listed(other, stranger.pid())) << "it does hold the file it mapped";
    }
    // An empty second name skips the bind mount, so this process maps the real file from a
    // separate namespace. It guards against passing the first half by ignoring other namespaces
    // altogether.
    NamespacedMapper holder(file, "");
    ASSERT_TRUE(holder.ready());
    EXPECT_TRUE(listed(file, holder.pid())) << "the same file in another namespace is found";
}
