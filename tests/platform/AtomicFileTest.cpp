/*
 * Drives whole-file replacement through real files in a scratch folder. The saving tests give a
 * target some old content, make a save succeed or fail, then read back both the target and the
 * folder listing. A good save must leave the new bytes under the same name; a failed one must
 * leave the old bytes and no extra file. The last test works on names alone and checks which ones
 * count as temporaries.
 */
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The result of mkdir is ignored so that an existing folder is reused; files left in it from
// before would still show up in namesIn.
std::string scratchFolder(const std::string &name) {
    const char *scratch = std::getenv("VH_TEST_SCRATCH");
    const std::string folder = std::string(scratch ? scratch : "/tmp") + "/" + name;
    mkdir(folder.c_str(), 0700);
    return folder;
}

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> namesIn(const std::string &folder) {
    std::vector<std::string> names;
    DIR *dir = opendir(folder.c_str());
    // A folder that cannot be opened gives an empty list, which fails the comparisons below
    // because they expect at least the target's name.
    if (dir == nullptr)
        return names;
    while (const dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    return names;
}

} // namespace

TEST(AtomicFile, ReplacesTheTargetWholeWithTheAskedMode) {
    const std::string folder = scratchFolder("atomic-replace");
    const std::string target = folder + "/picture.jpg";
    std::ofstream(target) << "old";
    std::string error;
    ASSERT_TRUE(platform::AtomicFile::writeWhole(target, "new content", 11, 0644, &error)) << error;
    EXPECT_EQ(readAll(target), "new content");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"picture.jpg"});
}

// A write the system stops (here the file-size limit, as a full disk would) keeps the old file
// and leaves nothing behind; the error is the system's.
TEST(AtomicFile, FailedWriteKeepsTheOldFileAndLeavesNothing) {
    const std::string folder = scratchFolder("atomic-fail");
    const std::string target = folder + "/config.ini";
    std::ofstream(target) << "kept";
    // The size limit applies to a whole process, so it is lowered in a child to keep it away from
    // the tests that follow.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // With the signal ignored, an oversized write returns EFBIG; by default SIGXFSZ would kill
        // the child before it could report.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &small);
        platform::AtomicFile file(target);
        const std::string big(4096, 'x');
        const bool failed = file.open() && !file.write(big.data(), big.size()) && !file.commit();
        // _exit skips destructors, so the clean folder the parent finds is the work of the failed
        // write or commit, not of the object going away. The error must still read EFBIG after
        // commit has refused.
        _exit(failed && file.errorNumber() == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readAll(target), "kept");
    EXPECT_EQ(namesIn(folder), std::vector<std::string>{"config.ini"});
}

// Copying from a descriptor: every byte arrives and the progress ends at the whole size; a
// source that cannot be read (a folder) keeps the old target, leaves nothing and says why.
TEST(AtomicFile, CopiesFromADescriptorOrKeepsTheOldFile) {
    const std::string folder = scratchFolder("atomic-copy");
    const std::string source = folder + "/recording.mp4";
    const std::string content(200000, 'v');
    std::ofstream(source, std::ios::binary) << content;
    const std::string target = folder + "/kept.mp4";
    std::ofstream(target) << "old";

    int in = open(source.c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    platform::AtomicFile copy(target, 0644);
    long long last = 0;
    ASSERT_TRUE(copy.open());
    EXPECT_TRUE(copy.copyFrom(in, [&](long long copied) { last = copied; }));
    close(in);
    ASSERT_TRUE(copy.commit()) << copy.error();
    EXPECT_EQ(last, static_cast<long long>(content.size()));
    EXPECT_EQ(readAll(target), content);

    std::ofstream(target, std::ios::trunc) << "old";
    in = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(in, 0);
    platform::AtomicFile broken(target, 0644);
    ASSERT_TRUE(broken.open());
    // Opening a folder for reading succeeds; the read is what fails, with EISDIR, and that number
    // has to outlast the refused commit.
    EXPECT_FALSE(broken.copyFrom(in));
    close(in);
    EXPECT_FALSE(broken.commit());
    EXPECT_EQ(broken.errorNumber(), EISDIR);
    EXPECT_EQ(readAll(target), "old");
    // The object is still in scope, so its temporary must be gone once commit returns. readdir
    // promises no order, hence the sort.
    std::vector<std::string> left = namesIn(folder);
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"kept.mp4", "recording.mp4"}));
}

TEST(AtomicFile, TemporaryNamesAreOursOnly) {
    struct Case {
        const char *name;
        const char *target;
        bool ours;
    };
    // An empty target accepts a temporary of whichever file. The refused names break one rule
    // each: another target, no leading dot, five characters at the end instead of six, a hyphen
    // among them, no marker, or nothing between the dot and the marker.
    const Case cases[] = {
        {".config.ini.vh-unsaved-Ab12Cd", "config.ini", true},
        {".config.ini.vh-unsaved-Ab12Cd", "", true},
        {".a.jpg.vh-unsaved-000000", "", true},
        {".config.ini.vh-unsaved-Ab12Cd", "other.ini", false},
        {"config.ini.vh-unsaved-Ab12Cd", "config.ini", false},
        {".config.ini.vh-unsaved-Ab12C", "config.ini", false},
        {".config.ini.vh-unsaved-Ab-2Cd", "config.ini", false},
        {"config.ini.backup", "config.ini", false},
        {"config.ini.Ab12Cd", "config.ini", false},
        {"..vh-unsaved-Ab12Cd", "", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::AtomicFile::isTemporaryName(c.name, c.target), c.ours)
            << c.name << " / " << c.target;
}
