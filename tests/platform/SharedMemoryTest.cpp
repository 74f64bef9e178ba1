#include "platform/SharedMemory.h"
#include "tests/platform/OtherUser.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

TEST(SharedMemory, AnotherMappingSeesTheSameBytes) {
    platform::NamedSharedMemory writer;
    ASSERT_EQ(writer.openOrCreate("unit_feed", 921600), 0);
    writer.data()[0] = 7;
    writer.data()[921599] = 9;

    platform::NamedSharedMemory reader;
    ASSERT_EQ(reader.openExisting("unit_feed", 921600), 0);
    EXPECT_EQ(reader.data()[0], 7);
    EXPECT_EQ(reader.data()[921599], 9);
    platform::NamedSharedMemory::unlink("unit_feed");
}

TEST(SharedMemory, ReaderRefusesMissingOrTooSmallObjects) {
    platform::NamedSharedMemory reader;
    EXPECT_EQ(reader.openExisting("unit_absent", 16), -1);
    platform::NamedSharedMemory small;
    ASSERT_EQ(small.openOrCreate("unit_small", 2), 0);
    EXPECT_EQ(reader.openExisting("unit_small", 921600), -1);
    EXPECT_FALSE(reader.isOpen());
    platform::NamedSharedMemory::unlink("unit_small");
}

namespace {

using Failure = platform::NamedSharedMemory::Failure;

mode_t modeOf(const std::string &name) {
    struct stat info {};
    const int fd = shm_open(platform::NamedSharedMemory::systemName(name).c_str(), O_RDONLY, 0);
    if (fd < 0)
        return 07777;
    fstat(fd, &info);
    close(fd);
    return info.st_mode & 07777;
}

} // namespace

// Someone else's object under one of our names is never used, whatever its mode: its owner
// could read every picture or write into what we show.
TEST(SharedMemory, AnotherUsersObjectIsRefused) {
    if (!testsupport::canActAsOtherUser())
        GTEST_SKIP() << "needs root to act as a second user";
    struct Case {
        mode_t mode;
        Failure expected;
    };
    for (const Case &c : {Case{0666, Failure::ForeignOwner}, Case{0600, Failure::ForeignOwner},
                          Case{0644, Failure::ForeignOwner}}) {
        const std::string system = platform::NamedSharedMemory::systemName("unit_foreign");
        ASSERT_TRUE(testsupport::makeForeignObject(system, 4096, c.mode));
        platform::NamedSharedMemory writer;
        EXPECT_EQ(writer.openOrCreate("unit_foreign", 4096), -1) << std::oct << c.mode;
        EXPECT_EQ(writer.failure(), c.expected);
        EXPECT_FALSE(writer.isOpen());
        EXPECT_NE(writer.error().find("another user"), std::string::npos) << writer.error();
        platform::NamedSharedMemory reader;
        EXPECT_EQ(reader.openExisting("unit_foreign", 4096), -1);
        EXPECT_EQ(reader.failure(), c.expected);
        EXPECT_EQ(modeOf("unit_foreign"), c.mode) << "someone else's object is left as it is";
        platform::NamedSharedMemory::unlink("unit_foreign");
    }
}

// Ours, but open to others (an older build, or made by hand): narrowed, then used.
TEST(SharedMemory, OurObjectOpenToOthersIsNarrowed) {
    const std::string system = platform::NamedSharedMemory::systemName("unit_wide");
    const int fd = shm_open(system.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(fchmod(fd, 0666), 0);
    ASSERT_EQ(ftruncate(fd, 64), 0);
    close(fd);
    platform::NamedSharedMemory reader;
    ASSERT_EQ(reader.openExisting("unit_wide", 64), 0) << reader.error();
    EXPECT_FALSE(reader.created());
    EXPECT_EQ(modeOf("unit_wide"), 0600u);
    platform::NamedSharedMemory::unlink("unit_wide");

    platform::NamedSharedMemory made;
    ASSERT_EQ(made.openOrCreate("unit_new", 64), 0);
    EXPECT_TRUE(made.created());
    EXPECT_EQ(modeOf("unit_new"), 0600u);
    platform::NamedSharedMemory::unlink("unit_new");
}

// Whoever owns an object can cut it short while we hold it mapped. Reads through the
// descriptor then fail instead of killing the process, and a writer can tell before writing.
TEST(SharedMemory, ObjectCutShortUnderUsIsNoticed) {
    platform::NamedSharedMemory writer;
    ASSERT_EQ(writer.openOrCreate("unit_shrink", 921600), 0);
    writer.data()[921599] = 5;
    platform::NamedSharedMemory reader;
    ASSERT_EQ(reader.openExisting("unit_shrink", 921600), 0);
    std::vector<unsigned char> copy(921600);
    ASSERT_TRUE(reader.readAt(0, copy.data(), copy.size()));
    EXPECT_EQ(copy.back(), 5);
    EXPECT_TRUE(writer.stillWhole());

    const int fd =
        shm_open(platform::NamedSharedMemory::systemName("unit_shrink").c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 1000), 0);
    close(fd);
    EXPECT_FALSE(writer.stillWhole());
    EXPECT_FALSE(reader.stillWhole());
    EXPECT_FALSE(reader.readAt(0, copy.data(), copy.size()));
    EXPECT_TRUE(reader.readAt(0, copy.data(), 1000)) << "what is still there can be read";
    EXPECT_EQ(reader.currentSize(), 1000);
    platform::NamedSharedMemory::unlink("unit_shrink");
}

namespace {

void cutShort(const char *name, off_t size) {
    const int fd = shm_open(platform::NamedSharedMemory::systemName(name).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, size), 0);
    close(fd);
}

} // namespace

// A writer stores through the mapping. A store past a new end lands in private pages instead of
// ending the process; keepWhole() then brings the object back, grown and mapped again, and the
// next stores reach it. Without a fault, a shrunk object is grown back before the store.
TEST(SharedMemory, StoresIntoAnObjectCutShortAreAbsorbedAndTheObjectComesBack) {
    constexpr std::size_t kSize = 921600;
    platform::NamedSharedMemory writer, reader;
    ASSERT_EQ(writer.openOrCreate("unit_guard", kSize), 0);
    ASSERT_EQ(reader.openExisting("unit_guard", kSize), 0);
    std::vector<unsigned char> seen(kSize);

    cutShort("unit_guard", 1000);
    writer.data()[kSize - 1] = 7; // past the end: absorbed
    bool wasCut = false;
    ASSERT_TRUE(writer.keepWhole(&wasCut));
    EXPECT_TRUE(wasCut);
    EXPECT_EQ(writer.currentSize(), static_cast<long long>(kSize));
    writer.data()[kSize - 1] = 8;
    ASSERT_TRUE(reader.readAt(0, seen.data(), kSize));
    EXPECT_EQ(seen.back(), 8) << "the mapping reaches the object again";

    cutShort("unit_guard", 0);
    ASSERT_TRUE(writer.keepWhole(&wasCut));
    EXPECT_FALSE(wasCut) << "grown back before anything touched it";
    writer.data()[kSize - 1] = 9;
    ASSERT_TRUE(reader.readAt(0, seen.data(), kSize));
    EXPECT_EQ(seen.back(), 9);
    platform::NamedSharedMemory::unlink("unit_guard");
}

// Only the guarded mappings are looked after: a bus error anywhere else still ends the process
// as it always did, also once the guard is installed.
TEST(SharedMemory, BusErrorsElsewhereStillEndTheProcess) {
    platform::NamedSharedMemory guarded;
    ASSERT_EQ(guarded.openOrCreate("unit_guard_other", 4096), 0);
    const pid_t child = fork();
    if (child == 0) {
        char path[] = "/tmp/vh-bus-XXXXXX";
        const int fd = mkstemp(path);
        unlink(path);
        if (fd < 0 || ftruncate(fd, 8192) != 0)
            _exit(3);
        auto *plain = static_cast<volatile unsigned char *>(
            mmap(nullptr, 8192, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
        if (plain == MAP_FAILED || ftruncate(fd, 0) != 0)
            _exit(4);
        plain[100] = 1;
        _exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A checker handled bus errors before the guard came: its report ends the child.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_TRUE(WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 3 && WEXITSTATUS(status) != 4)
        << "exit " << WEXITSTATUS(status);
#else
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
#endif
    platform::NamedSharedMemory::unlink("unit_guard_other");
}

TEST(SharedMemory, InspectTellsOwnerAndSize) {
    platform::NamedSharedMemory::Info info;
    EXPECT_FALSE(platform::NamedSharedMemory::inspect("unit_none", info));
    platform::NamedSharedMemory ours;
    ASSERT_EQ(ours.openOrCreate("unit_inspect", 100), 0);
    ASSERT_TRUE(platform::NamedSharedMemory::inspect("unit_inspect", info));
    EXPECT_TRUE(info.ours);
    EXPECT_EQ(info.size, 100);
    platform::NamedSharedMemory::unlink("unit_inspect");
    if (!testsupport::canActAsOtherUser())
        return;
    const std::string system = platform::NamedSharedMemory::systemName("unit_inspect2");
    ASSERT_TRUE(testsupport::makeForeignObject(system, 100, 0644));
    ASSERT_TRUE(platform::NamedSharedMemory::inspect("unit_inspect2", info));
    EXPECT_FALSE(info.ours);
    platform::NamedSharedMemory::unlink("unit_inspect2");
}
