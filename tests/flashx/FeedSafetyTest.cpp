// The recorder against a feed it must not trust: objects of another user, and objects cut short
// while a recording reads them.
#include "libs/flashx/FlashX.h"
#include "platform/FeedLayout.h"
#include "platform/SharedMemory.h"
#include "tests/flashx/MediaProbe.h"
#include "tests/flashx/TestFeed.h"
#include "tests/platform/OtherUser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The second test runs the recorder on its own thread, so a line may be logged while the test
// thread searches the list; writer and reader both take this lock. The list is not emptied between
// tests.
std::mutex g_logMutex;
std::vector<std::string> g_log;

void collectLog(const char *line) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.push_back(line);
}

bool logged(const std::string &part) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    for (const std::string &line : g_log)
        if (line.find(part) != std::string::npos)
            return true;
    return false;
}

std::string scratchFolder() {
    const char *scratch = std::getenv("VH_TEST_SCRATCH");
    return scratch ? scratch : "/tmp";
}

bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The output path comes last, and -y before it lets a file left by an earlier run be overwritten.
std::vector<std::string> recordArguments(const std::string &path) {
    return {"-f",      "dshow",   "-i", "video=Vantorelle直播伴侣:audio=",
            "-vcodec", "libx264", "-r", "15",
            "-s",      "640x480", "-f", "mp4",
            "-y",      path};
}

// The pointers refer to the strings inside arguments, which therefore have to stay unchanged until
// the call returns. No start callback is passed, so g_started does not move here.
int exec(const std::vector<std::string> &arguments, int handle) {
    std::vector<const char *> pointers;
    for (const std::string &argument : arguments)
        pointers.push_back(argument.c_str());
    return CODECLIB_ExecN(handle, static_cast<int>(pointers.size()), pointers.data(), nullptr);
}

// Counts start callbacks for the whole process and is not set back. The check for exactly 1 in the
// second test holds because that test makes the single call that passes onStarted.
std::atomic<int> g_started{0};
int onStarted(int, void *) {
    ++g_started;
    return 0;
}

} // namespace

// Another user who makes the feed's names first must not get his pictures recorded as ours.
TEST(FlashXFeedSafety, FeedOfAnotherUserIsNotRecorded) {
    if (!testsupport::canActAsOtherUser())
        GTEST_SKIP() << "needs root to act as a second user";
    CODECLIB_SetLogHandler(collectLog);
    const struct {
        const char *name;
        std::size_t size;
    } objects[] = {{feed::kFlagName, feed::kFlagBytes},
                   {feed::kLargeName, feed::kLargeBytes},
                   {feed::kSmallName, feed::kSmallBytes}};
    // Mode 0666 keeps permission bits out of the way, so the refusal has to come from the check of
    // the owner and not from a denied open.
    for (const auto &object : objects) {
        ASSERT_TRUE(testsupport::makeForeignObject(
            platform::NamedSharedMemory::systemName(object.name), object.size, 0666));
    }
    const std::string path = scratchFolder() + "/foreign.mp4";
    EXPECT_LT(exec(recordArguments(path), CODECLIB_CreateCodecN()), 0);
    EXPECT_TRUE(logged("is not this user's own, so it is not recorded")) << "no reason logged";
    EXPECT_FALSE(exists(path));
    // Shared memory names outlive the process that made them. Left behind, these would meet the
    // next test that creates a feed.
    for (const auto &object : objects)
        platform::NamedSharedMemory::unlink(object.name);
}

// The picture object shrinks in the middle of a recording: the recording ends with a reason and
// a playable file, and the process lives on (before, it died of SIGBUS).
TEST(FlashXFeedSafety, FeedCutShortEndsTheRecording) {
    CODECLIB_SetLogHandler(collectLog);
    CODECLIB_Startup(nullptr);
    TestFeed feed;
    ASSERT_EQ(feed.create(), 0);
    std::vector<unsigned char> picture;
    TestFeed::drawPattern(picture, 640, 480, 1);
    feed.publish(picture.data(), 640, 480);

    const std::string path = scratchFolder() + "/cut.mp4";
    const int handle = CODECLIB_CreateCodecN();
    // 1 is neither success nor an error code, so the check for a negative result can pass only
    // after the recorder's own value was stored.
    std::atomic<int> result{1};
    std::atomic<bool> returned{false};
    std::thread recording([&] {
        std::vector<const char *> pointers;
        const std::vector<std::string> arguments = recordArguments(path);
        for (const std::string &argument : arguments)
            pointers.push_back(argument.c_str());
        result =
            CODECLIB_ExecN(handle, static_cast<int>(pointers.size()), pointers.data(), onStarted);
        // Set after result, so a thread that sees true also finds the result in place.
        returned = true;
    });
    const auto until = Clock::now() + std::chrono::seconds(10);
    // An early return also ends the wait, so a refused recording fails at the next check without
    // using up the ten seconds.
    while (g_started == 0 && !returned && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(g_started, 1) << "the recording never started";
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));

    // Opening the object by its system name reaches the same memory the recorder has mapped. Its
    // mapping keeps the old length after ftruncate, and touching a page wholly past the new end
    // raises SIGBUS.
    const int fd =
        shm_open(platform::NamedSharedMemory::systemName(feed::kSmallName).c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 1000), 0);
    close(fd);

    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (!returned && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Ends a recording that is still running after five seconds; without this the join could wait
    // forever.
    if (!returned)
        CODECLIB_CloseCodecN(handle);
    recording.join();
    EXPECT_TRUE(returned.load()) << "the recording went on without its feed";
    EXPECT_LT(result, 0);
    EXPECT_TRUE(logged("recording ends: the picture feed 'MYSHARE' shrank to 1000 bytes"));
    // The file is probed only after the join, when the recorder has finished with it.
    const MediaProbe probe = probeMedia(path);
    ASSERT_TRUE(probe.opened) << probe.error;
    EXPECT_GE(probe.videoSeconds, 1.0) << "what was recorded before is kept";
}
