#include "engine/FrameFeed.h"
#include "platform/Log.h"
#include "platform/SharedMemory.h"

#include <opencv2/imgcodecs.hpp>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string scratch() {
    const char *folder = std::getenv("VH_TEST_SCRATCH");
    return folder ? folder : "/tmp";
}

// The feed as a program in another process sees it: opened by name, mapped at its own size.
class OutsideReader {
public:
    explicit OutsideReader(const std::string &name) {
        const std::string system = platform::NamedSharedMemory::systemName(name);
        const int fd = shm_open(system.c_str(), O_RDONLY, 0);
        if (fd < 0)
            return;
        struct stat info {};
        fstat(fd, &info);
        m_size = static_cast<std::size_t>(info.st_size);
        void *address = mmap(nullptr, m_size, PROT_READ, MAP_SHARED, fd, 0);
        close(fd);
        if (address != MAP_FAILED)
            m_data = static_cast<const unsigned char *>(address);
    }
    ~OutsideReader() {
        if (m_data)
            munmap(const_cast<unsigned char *>(m_data), m_size);
    }
    bool exists() const { return m_data != nullptr; }
    std::size_t size() const { return m_size; }
    // Blue, green, red of pixel (x, y) from the top-left of a bottom-up picture, as 0xRRGGBB.
    std::uint32_t pixel(int width, int height, int x, int y) const {
        const unsigned char *p = m_data + ((height - 1 - y) * width + x) * 3;
        return (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
    }
    const unsigned char *data() const { return m_data; }

private:
    const unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
};

// A picture with a red top-left block, a blue bottom-right block and grey elsewhere.
std::string cornerPicture(const std::string &name, int width, int height) {
    cv::Mat picture(height, width, CV_8UC3, cv::Scalar(128, 128, 128));
    picture(cv::Rect(0, 0, width / 8, height / 8)).setTo(cv::Scalar(0, 0, 255));
    picture(cv::Rect(width - width / 8, height - height / 8, width / 8, height / 8))
        .setTo(cv::Scalar(255, 0, 0));
    const std::string path = scratch() + "/" + name;
    cv::imwrite(path, picture);
    return path;
}

constexpr std::uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGrey = 0x808080;

} // namespace

TEST(FrameFeed, StartupPictureAsAnOutsideReaderSeesIt) {
    const std::string path = cornerPicture("idle.png", 800, 600);
    FrameFeed feed;
    ASSERT_EQ(feed.publishStartupPicture(path), 0);

    OutsideReader flag("SHARED_FLAG_MEMORY"), large("1280_720_SHARE"), small("MYSHARE");
    ASSERT_TRUE(flag.exists() && large.exists() && small.exists());
    EXPECT_EQ(flag.size(), 2u);
    EXPECT_EQ(large.size(), 2764800u);
    EXPECT_EQ(small.size(), 921600u);
    EXPECT_EQ(flag.data()[0], 1);
    EXPECT_EQ(flag.data()[1], 0);

    // Pixel (0, 0) lives at the start of the last row in memory.
    EXPECT_EQ(small.data()[919680 + 2], 255);
    EXPECT_EQ(large.data()[2760960 + 2], 255);
    EXPECT_EQ(small.pixel(640, 480, 0, 0), kRed);
    EXPECT_EQ(small.pixel(640, 480, 639, 479), kBlue);
    EXPECT_EQ(small.pixel(640, 480, 320, 240), kGrey);
    EXPECT_EQ(large.pixel(1280, 720, 0, 0), kRed);
    EXPECT_EQ(large.pixel(1280, 720, 1279, 719), kBlue);
}

// The program's own idle card, named as the engine names it, from the data folder.
TEST(FrameFeed, GeneratedIdleCardIsPublished) {
    const char *data = std::getenv("VH_DATA_DIR");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(chdir(data), 0);
    FrameFeed feed;
    ASSERT_EQ(feed.publishStartupPicture(".//guajian//left_bg.png"), 0);
    OutsideReader large("1280_720_SHARE");
    ASSERT_TRUE(large.exists());
    EXPECT_NE(large.pixel(1280, 720, 640, 420), 0u) << "the card's title is drawn in the middle";
}

// A picture that is not 4:3 keeps its shape in 640 x 480, centred on black, and is stretched
// to fill 1280 x 720.
TEST(FrameFeed, IdlePictureLetterboxedOnBlack) {
    const std::string path = cornerPicture("wide.png", 1600, 900);
    FrameFeed feed;
    ASSERT_EQ(feed.publishStartupPicture(path), 0);
    OutsideReader small("MYSHARE"), large("1280_720_SHARE");
    EXPECT_EQ(small.pixel(640, 480, 320, 59), 0u);
    EXPECT_EQ(small.pixel(640, 480, 320, 420), 0u);
    EXPECT_EQ(small.pixel(640, 480, 0, 60), kRed);
    EXPECT_EQ(small.pixel(640, 480, 639, 419), kBlue);
    EXPECT_EQ(large.pixel(1280, 720, 0, 0), kRed);
    EXPECT_EQ(large.pixel(1280, 720, 1279, 719), kBlue);
}

TEST(FrameFeed, WritersTouchOnlyTheirObjects) {
    const std::string first = cornerPicture("first.png", 640, 480);
    FrameFeed feed;
    std::memset(feed.picture1280(), 7, FrameFeed::kLargeBytes);
    std::memset(feed.picture640(), 7, FrameFeed::kSmallBytes);
    feed.setFlag(2);
    // The idle picture's 640 x 480 version is bottom-up: pixel (0, 0) is in its last row.
    const std::size_t topLeft = 479u * 640u * 3u;

    // A missing picture changes nothing.
    EXPECT_EQ(feed.showIdlePicture(scratch() + "/absent.png", true), -1);
    EXPECT_EQ(feed.replaceIdlePicture(""), -1);
    EXPECT_EQ(feed.picture1280()[100], 7);
    EXPECT_EQ(feed.picture640()[100], 7);
    EXPECT_EQ(feed.idle640()[topLeft + 2], 0);

    // Output 1280 x 720: only the large object, flag kept; the 640 x 480 version is kept for
    // the preview and the snapshot.
    ASSERT_EQ(feed.showIdlePicture(first, true), 0);
    OutsideReader large("1280_720_SHARE");
    EXPECT_EQ(large.pixel(1280, 720, 0, 0), kRed);
    EXPECT_EQ(feed.picture640()[100], 7);
    EXPECT_EQ(*feed.flagByte(), 2);
    EXPECT_EQ(feed.idle640()[topLeft + 2], 255);

    // A new picture while no source runs: only "MYSHARE".
    std::memset(feed.picture1280(), 7, FrameFeed::kLargeBytes);
    const std::string second = cornerPicture("second.png", 320, 240);
    ASSERT_EQ(feed.replaceIdlePicture(second), 0);
    OutsideReader small("MYSHARE");
    EXPECT_EQ(small.pixel(640, 480, 639, 479), kBlue);
    EXPECT_EQ(feed.picture1280()[100], 7);
    EXPECT_EQ(*feed.flagByte(), 2);
}

TEST(FrameFeed, PublishingDropsAlphaAndKeepsRowOrder) {
    FrameFeed feed;
    for (int width : {640, 1280}) {
        const int height = width == 640 ? 480 : 720;
        std::vector<unsigned char> frame(static_cast<std::size_t>(width) * height * 4);
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<unsigned char>(i * 31 + 7);
        ASSERT_EQ(feed.publishFrame(frame.data(), width, height), 0);
        const unsigned char *target = width == 640 ? feed.picture640() : feed.picture1280();
        for (std::size_t p = 0; p < frame.size() / 4; ++p)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(target[p * 3 + c], frame[p * 4 + c]) << width << " pixel " << p;
    }
    std::vector<unsigned char> odd(800 * 600 * 4);
    EXPECT_EQ(feed.publishFrame(odd.data(), 800, 600), -1);
    EXPECT_EQ(feed.publishFrame(nullptr, 640, 480), -1);
}

TEST(FrameFeed, DropAlphaAtAnyLength) {
    for (std::size_t pixels : {0u, 1u, 15u, 16u, 17u, 33u, 100u}) {
        std::vector<unsigned char> source(pixels * 4), target(pixels * 3 + 8, 0xEE);
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = static_cast<unsigned char>(i + 1);
        FrameFeed::dropAlpha(source.data(), target.data(), pixels);
        for (std::size_t p = 0; p < pixels; ++p)
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(target[p * 3 + c], source[p * 4 + c]) << pixels;
        for (std::size_t i = pixels * 3; i < target.size(); ++i)
            ASSERT_EQ(target[i], 0xEE) << "written past the end at " << pixels;
    }
}

// An object left with another size by someone else is replaced at the right size, with a log
// line; one that existed at the right size is used and left in place at exit.
TEST(FrameFeed, ForeignObjectsAreReplacedOrKept) {
    initLog();
    const std::string smallName = platform::NamedSharedMemory::systemName("MYSHARE");
    int fd = shm_open(smallName.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 1000), 0);
    close(fd);
    platform::NamedSharedMemory existingFlag;
    ASSERT_EQ(existingFlag.openOrCreate("SHARED_FLAG_MEMORY", 2), 0);
    {
        FrameFeed feed;
        ASSERT_NE(feed.picture640(), nullptr);
        std::memset(feed.picture640(), 1, FrameFeed::kSmallBytes); // all of it is mapped
        OutsideReader small("MYSHARE");
        EXPECT_EQ(small.size(), FrameFeed::kSmallBytes);
    }
    EXPECT_FALSE(OutsideReader("MYSHARE").exists()) << "made by the feed, removed at exit";
    EXPECT_TRUE(OutsideReader("SHARED_FLAG_MEMORY").exists()) << "not the feed's own";
    platform::NamedSharedMemory::unlink("SHARED_FLAG_MEMORY");

    std::ifstream log(logFolder() + "TorvaneLog_" + std::to_string(logSlot()) + ".log");
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("MYSHARE has 1000 bytes instead of 921600; it is replaced"),
              std::string::npos)
        << text.str();
}

namespace {

// Runs `body` in a child process and says how it ended: "exit 0", "signal 7", or "hung" when it
// did not end within the bound (then it is killed).
template <typename Body> std::string runInChild(Body body, int seconds = 20) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    if (child < 0)
        return "fork failed";
    int status = 0;
    for (int waited = 0; waited < seconds * 20; ++waited) {
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                       : "exit " + std::to_string(WEXITSTATUS(status));
        usleep(50 * 1000);
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return "hung";
}

std::string shmPath(const char *name) {
    return "/dev/shm" + platform::NamedSharedMemory::systemName(name);
}

} // namespace

// Anyone may put a FIFO where a feed object belongs. The feed neither waits for a writer on it
// nor uses it, and says why the outside readers get no picture.
TEST(FrameFeed, FifoAtAnObjectsNameIsRefusedWithoutWaiting) {
    for (const char *name : {FrameFeed::kFlagName, FrameFeed::kSmallName}) {
        const std::string fifo = shmPath(name);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << fifo;
        const std::string ended = runInChild([] {
            bool refused = false;
            {
                FrameFeed feed;
                std::vector<unsigned char> frame(640 * 480 * 4, 9);
                feed.setFlag(FrameFeed::kFlagSmall);
                refused = !feed.unavailableReason().empty() &&
                          feed.publishFrame(frame.data(), 640, 480) == 0 &&
                          feed.picture640()[0] == 9;
            }
            _exit(refused ? 0 : 3);
        });
        unlink(fifo.c_str());
        EXPECT_EQ(ended, "exit 0") << name;
    }
}

// Another program of ours cuts the objects short while frames are written: the writers go on
// (the objects grow back) instead of the program ending with SIGBUS.
TEST(FrameFeed, ObjectsCutShortUnderTheWritersDoNotEndTheProgram) {
    const std::string picture = cornerPicture("cut.png", 640, 480);
    const std::string ended = runInChild([&picture] {
        const int result = [&picture] {
            FrameFeed feed;
            for (const char *name :
                 {FrameFeed::kFlagName, FrameFeed::kLargeName, FrameFeed::kSmallName}) {
                const int fd =
                    shm_open(platform::NamedSharedMemory::systemName(name).c_str(), O_RDWR, 0);
                if (fd < 0 || ftruncate(fd, 0) != 0)
                    return 4;
                close(fd);
            }
            std::vector<unsigned char> frame(1280 * 720 * 4, 5);
            feed.setFlag(FrameFeed::kFlagLarge);
            feed.publishFrame(frame.data(), 1280, 720);
            feed.publishFrame(frame.data(), 640, 480);
            std::memset(feed.picture1280(), 6, FrameFeed::kLargeBytes);
            feed.pictureWritten(true);
            feed.publishStartupPicture(picture);
            return OutsideReader(FrameFeed::kLargeName).size() == FrameFeed::kLargeBytes ? 0 : 5;
        }(); // the feed removes the objects it made
        _exit(result);
    });
    EXPECT_EQ(ended, "exit 0");
}

// The same while the writer is in the middle of its pictures: another program keeps cutting the
// large object to nothing. Every store that faults is absorbed, the writer goes on, and once the
// cutting stops the next picture reaches the object whole. (A failure ends this test program
// with SIGBUS.)
TEST(FrameFeed, ObjectCutShortWhileAPictureIsWrittenIsRestored) {
    FrameFeed feed;
    const pid_t cutter = fork();
    if (cutter == 0) {
        const int fd = shm_open(
            platform::NamedSharedMemory::systemName(FrameFeed::kLargeName).c_str(), O_RDWR, 0);
        while (fd >= 0 && ftruncate(fd, 0) == 0) {
        }
        _exit(1);
    }
    ASSERT_GT(cutter, 0);
    std::vector<unsigned char> frame(1280 * 720 * 4);
    for (int i = 0; i < 100; ++i) {
        std::memset(frame.data(), i, frame.size());
        feed.publishFrame(frame.data(), 1280, 720);
    }
    int status = 0;
    const bool stillCutting = waitpid(cutter, &status, WNOHANG) == 0;
    kill(cutter, SIGKILL);
    waitpid(cutter, &status, 0);
    EXPECT_TRUE(stillCutting) << "the other program stopped cutting before the writer was done";

    std::memset(frame.data(), 0x5A, frame.size());
    feed.publishFrame(frame.data(), 1280, 720);
    OutsideReader large(FrameFeed::kLargeName);
    ASSERT_EQ(large.size(), FrameFeed::kLargeBytes);
    EXPECT_EQ(large.data()[0], 0x5A);
    EXPECT_EQ(large.data()[FrameFeed::kLargeBytes - 1], 0x5A);
}
