/*
 * Runs recordings through the CODECLIB calls on a feed made by the tests and checks the return
 * code, the start callback, the log lines and the MP4 that results. CODECLIB_ExecN blocks for as
 * long as it records, so the fixture runs it on a thread of its own: startExec launches it,
 * waitForStart watches the callback's counter, CODECLIB_CloseCodecN on the test thread ends it,
 * and joinExec has to come before the result or the file is judged. Refusals are short enough to
 * be called directly. The kill test records in a child process, since the signal would otherwise
 * end the tests too.
 */
#include "libs/flashx/FlashX.h"
#include "engine/RecordArguments.h"
#include "tests/flashx/MediaProbe.h"
#include "tests/flashx/TestFeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

// POSIX leaves this declaration to the program. The kill test hands it to posix_spawn so that the
// child gets the same environment.
extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

std::mutex g_logMutex;
std::vector<std::string> g_log;

void collectLog(const char *line) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    g_log.push_back(line);
}

// Counts lines, not occurrences: a line holding the text twice adds 1. The list is not emptied
// between tests, so an exact count also covers what earlier tests in the same process logged.
int countLog(const std::string &part) {
    std::lock_guard<std::mutex> lock(g_logMutex);
    int count = 0;
    for (const std::string &line : g_log) {
        count += line.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
}

// The number of frame times the recorder said had no picture of their own because the machine
// fell behind (the file keeps a variable rate, so they are gaps); 0 when it said nothing.
long long picturesLeftOut() {
    std::lock_guard<std::mutex> lock(g_logMutex);
    long long count = 0;
    for (const std::string &line : g_log) {
        // The first run of digits in the line is taken as the count: a line beginning "12 frame
        // times have" adds 12. A number logged ahead of the count would be read in its place.
        if (line.find("frame times have no picture of their own") != std::string::npos)
            count += std::atoll(line.c_str() + line.find_first_of("0123456789"));
    }
    return count;
}

std::string scratchFolder() {
    const char *scratch = std::getenv("VH_TEST_SCRATCH");
    return scratch ? scratch : "/tmp";
}

bool exists(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A file that cannot be opened gives an empty string and no error, so a caller can poll a file
// that has nothing in it yet.
std::string readFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The callback fills this on the recording thread while the test reads it on another. The time is
// a plain field, so it may be read only after calls has been seen above zero.
struct CallbackRecord {
    std::atomic<int> calls{0};
    std::atomic<int> handle{0};
    std::atomic<void *> user{nullptr};
    Clock::time_point when;
};
// The callback is a plain function and finds its record through this pointer. It refers to a
// member of the running fixture, so a recording that passes onStarted must end before that fixture
// is destroyed.
CallbackRecord *g_callback = nullptr;

int onStarted(int handle, void *user) {
    g_callback->when = Clock::now();
    g_callback->handle = handle;
    g_callback->user = user;
    // Raised last, so whoever sees the count also sees the time, handle and user pointer stored
    // before it.
    ++g_callback->calls;
    return 0;
}

class FlashX : public ::testing::Test {
protected:
    void SetUp() override {
        CODECLIB_SetLogHandler(collectLog);
        // Only the address matters: the recording test expects the callback to receive this same
        // pointer as its user argument.
        CODECLIB_Startup(&m_userMarker);
        g_callback = &m_callback;
        ASSERT_EQ(m_feed.create(), 0);
    }

    // Runs CODECLIB_ExecN on a thread of its own, like the program's recording thread.
    void startExec(const std::vector<std::string> &arguments) {
        // The recording thread reads the strings through m_pointers after this method has
        // returned, so the copy has to live in the fixture and stay unchanged until the join.
        m_arguments = arguments;
        m_pointers = record::argumentPointers(m_arguments);
        m_handle = CODECLIB_CreateCodecN();
        // A failed ASSERT leaves only this helper, not the test that called it. No thread exists
        // then, and waitForStart runs out its ten seconds and returns false.
        ASSERT_GT(m_handle, 0);
        m_exec = std::thread([this] {
            m_result = CODECLIB_ExecN(m_handle, static_cast<int>(m_pointers.size()),
                                      m_pointers.data(), onStarted);
            m_returned = true;
        });
    }

    // Gives up as soon as the call has returned, so a refused recording is not waited for. The
    // answer comes from the counter alone, so a recording that started and has already ended still
    // counts as started.
    bool waitForStart() {
        auto until = Clock::now() + std::chrono::seconds(10);
        while (m_callback.calls == 0 && !m_returned && Clock::now() < until) {
            std::this_thread::sleep_for(milliseconds(5));
        }
        return m_callback.calls > 0;
    }

    void joinExec() {
        if (m_exec.joinable()) {
            m_exec.join();
        }
    }

    // Joins even when a failed check left the test early, because destroying a std::thread that is
    // still joinable terminates the process.
    void TearDown() override { joinExec(); }

    int m_userMarker = 0;
    CallbackRecord m_callback;
    TestFeed m_feed;
    std::vector<std::string> m_arguments;
    std::vector<const char *> m_pointers;
    int m_handle = 0;
    std::thread m_exec;
    // 1 stands for "no result yet": it passes neither as success (0) nor as a refusal (below 0).
    std::atomic<int> m_result{1};
    std::atomic<bool> m_returned{false};
};

// The parameter is true for the 1280 x 720 feed and false for the 640 x 480 one.
class FlashXFeedSize : public FlashX, public ::testing::WithParamInterface<bool> {};

TEST_P(FlashXFeedSize, RecordsTheFeedUntilClosedFromAnotherThread) {
    const bool large = GetParam();
    const int width = large ? 1280 : 640;
    const int height = large ? 720 : 480;
    const int heldPhase = 40;
    m_feed.setFlag(large ? 2 : 1);
    std::atomic<bool> hold{false};
    std::atomic<bool> stopPainting{false};
    std::thread painter([&] {
        std::vector<unsigned char> picture;
        for (int phase = 0; !stopPainting; ++phase) {
            // The remainder runs from 0 to 39, so phase 40 is painted only once hold is set, and
            // the last recorded frame can be compared with one known picture.
            TestFeed::drawPattern(picture, width, height, hold ? heldPhase : phase % heldPhase);
            m_feed.publish(picture.data(), width, height);
            // A picture every 50 ms is at most 20 a second, somewhat more than the 15 a second
            // being recorded.
            std::this_thread::sleep_for(milliseconds(50));
        }
    });
    const std::string path = scratchFolder() + (large ? "/large.mp4" : "/small.mp4");
    startExec(record::programArguments("", path));
    ASSERT_TRUE(waitForStart()) << "the callback never came";
    EXPECT_FALSE(m_returned);
    std::this_thread::sleep_for(milliseconds(2000));
    hold = true; // the last second shows one still picture
    std::this_thread::sleep_for(milliseconds(1000));
    // Taken before the close call, so it marks the end of the recorded time and also starts the
    // measurement of how long closing and finishing the file take.
    const Clock::time_point closed = Clock::now();
    EXPECT_EQ(CODECLIB_CloseCodecN(m_handle), 0);
    joinExec();
    const double closeSeconds = std::chrono::duration<double>(Clock::now() - closed).count();
    stopPainting = true;
    painter.join();

    EXPECT_EQ(m_result, 0);
    EXPECT_LT(closeSeconds, 1.0);
    EXPECT_EQ(m_callback.calls, 1);
    EXPECT_EQ(m_callback.handle, m_handle);
    EXPECT_EQ(m_callback.user, &m_userMarker);
    EXPECT_EQ(countLog("libaacplus is not available"), 1);
    EXPECT_GE(countLog("silent sound track"), 1);

    MediaProbe probe = probeMedia(path);
    ASSERT_TRUE(probe.opened) << probe.error;
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(probe.videoProfile, FF_PROFILE_H264_MAIN);
    EXPECT_EQ(probe.width, 640);
    EXPECT_EQ(probe.height, 480);
    // A machine too busy for the encoder (the checked builds on a loaded machine) leaves gaps,
    // which the recorder reports; the rate and the count hold for the pictures it kept.
    const long long leftOut = picturesLeftOut();
    if (leftOut == 0)
        EXPECT_NEAR(probe.frameRate, 15.0, 0.01);
    EXPECT_EQ(probe.audioCodec, "aac");
    EXPECT_EQ(probe.channels, 2);
    EXPECT_EQ(probe.sampleRate, 44100);
    // The last frame lasts one frame time beyond the close, hence the added 1/15. With 3.0 s
    // between callback and close this gives about 3.07 s and 46 frames; 2 reported gaps lower the
    // expected count to 44.
    const double recorded =
        std::chrono::duration<double>(closed - m_callback.when).count() + 1.0 / 15;
    EXPECT_NEAR(probe.videoSeconds, recorded, 0.2);
    EXPECT_NEAR(probe.audioEnd, probe.videoEnd, 0.1);
    EXPECT_NEAR(probe.decodedFrames, recorded * 15 - static_cast<double>(leftOut), 3);

    // The last picture is the held one, upright; the small feed is compared whole, the large
    // one (scaled down) by its quadrants away from the moving square's band.
    ASSERT_EQ(probe.lastFrame.size(), 640u * 480u * 3u);
    std::vector<unsigned char> expected;
    if (!large) {
        TestFeed::drawPattern(expected, 640, 480, heldPhase);
        EXPECT_LT(meanDifference(probe.lastFrame, expected, 640, 0, 0, 640, 480), 6.0);
    } else {
        // The 16:9 picture keeps its shape in the 4:3 recording: 640 x 360 between black bars
        // of 60 rows, never squeezed to the full height.
        std::vector<unsigned char> band;
        TestFeed::drawPattern(band, 640, 360, heldPhase);
        // Black everywhere, then the 360 picture rows are copied in from row 60, byte 115,200.
        // That leaves rows 0 to 59 and 420 to 479 as bars.
        expected.assign(640u * 480u * 3u, 0);
        std::copy(band.begin(), band.end(), expected.begin() + 60 * 640 * 3);
        // The compared area stops four rows short of the picture's edge, where scaling and
        // compression can blend bar and picture.
        EXPECT_LT(meanDifference(probe.lastFrame, expected, 640, 0, 0, 640, 56), 6.0) << "top bar";
        EXPECT_LT(meanDifference(probe.lastFrame, expected, 640, 0, 424, 640, 480), 6.0)
            << "bottom bar";
    }
    const int top = large ? 60 : 0;
    const int bandHeight = large ? 360 : 480;
    // Each box keeps 8 pixels clear of the outer edges and of the middle column, and the rows
    // between 3/10 and 7/10 are left out. For the large feed that gives rows 68 to 168 and 312 to
    // 412 of the frame, for the small one 8 to 144 and 336 to 472.
    const int quadrants[4][4] = {{8, 8, 312, bandHeight * 3 / 10},
                                 {328, 8, 632, bandHeight * 3 / 10},
                                 {8, bandHeight * 7 / 10, 312, bandHeight - 8},
                                 {328, bandHeight * 7 / 10, 632, bandHeight - 8}};
    for (const auto &q : quadrants) {
        EXPECT_LT(
            meanDifference(probe.lastFrame, expected, 640, q[0], top + q[1], q[2], top + q[3]), 6.0)
            << "quadrant at " << q[0] << "," << q[1];
    }
}

INSTANTIATE_TEST_SUITE_P(BothPictureSizes, FlashXFeedSize, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? std::string("Large") : std::string("Small");
                         });

// A close that comes before the run is remembered: the later CODECLIB_ExecN fails at once and
// writes no file. That call also uses up the handle, so closing it again gives -1, just like a
// number that was never handed out.
TEST_F(FlashX, HandleClosedBeforeItRunsEndsExecAtOnce) {
    const std::string path = scratchFolder() + "/never.mp4";
    int handle = CODECLIB_CreateCodecN();
    ASSERT_GT(handle, 0);
    EXPECT_EQ(CODECLIB_CloseCodecN(handle), 0);
    std::vector<std::string> arguments = record::programArguments("", path);
    std::vector<const char *> pointers = record::argumentPointers(arguments);
    const Clock::time_point start = Clock::now();
    // The count is written out, so the argument vector has to hold at least 32 entries when no
    // audio name is given.
    EXPECT_LT(CODECLIB_ExecN(handle, 32, pointers.data(), onStarted), 0);
    EXPECT_LT(Clock::now() - start, milliseconds(200));
    EXPECT_EQ(m_callback.calls, 0);
    EXPECT_FALSE(exists(path));
    EXPECT_EQ(CODECLIB_CloseCodecN(handle), -1);
    EXPECT_EQ(CODECLIB_CloseCodecN(987654), -1);
}

TEST_F(FlashX, RefusedRecordingLeavesFilesAlone) {
    const std::string kept = scratchFolder() + "/kept.mp4";
    const std::string fresh = scratchFolder() + "/fresh.mp4";
    { std::ofstream(kept) << "earlier recording"; }
    std::vector<std::string> noOverwrite = record::programArguments("", kept);
    // The output path is the last argument and the switch stands right before it.
    noOverwrite.erase(noOverwrite.end() - 2); // without -y
    std::vector<std::string> unknown = record::programArguments("", fresh);
    // This index and the 21 below are positions in the vector that record::programArguments
    // builds, so a change in its order moves them. The expected log texts would then no longer
    // match.
    unknown[4] = "-vsinc";
    std::vector<std::string> badOption = record::programArguments("", fresh);
    badOption[21] = "ref=3:no-such-x264-option=1";
    struct Case {
        std::vector<std::string> arguments;
        const char *logged;
    };
    const Case cases[] = {
        {noOverwrite, "already exists"},
        {unknown, "unknown option '-vsinc'"},
        {badOption, "refused its settings"},
    };
    // Every case gets a new handle, and the log text tells the refusals apart, since the return
    // value is only checked for being negative.
    for (const Case &c : cases) {
        std::vector<const char *> pointers = record::argumentPointers(c.arguments);
        int handle = CODECLIB_CreateCodecN();
        EXPECT_LT(
            CODECLIB_ExecN(handle, static_cast<int>(pointers.size()), pointers.data(), onStarted),
            0)
            << c.logged;
        EXPECT_EQ(countLog(c.logged), 1) << c.logged;
    }
    EXPECT_EQ(m_callback.calls, 0);
    EXPECT_EQ(readFile(kept), "earlier recording");
    EXPECT_FALSE(exists(fresh));
}

TEST_F(FlashX, OutputNameThatLooksLikeAProtocolIsAPlainFile) {
    const std::string folder = scratchFolder() + "/protocol";
    // An existing folder fails this check, so the scratch folder must not hold one from an earlier
    // run.
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
    // The name has to reach the recorder without a folder in front, because only then does it look
    // like FFmpeg's pipe protocol, where "pipe:1" means standard output. The working directory
    // belongs to the whole process, so it is put back only after the recording thread has ended.
    ASSERT_EQ(chdir(folder.c_str()), 0);
    startExec(record::programArguments("", "pipe:1"));
    EXPECT_TRUE(waitForStart());
    std::this_thread::sleep_for(milliseconds(300));
    CODECLIB_CloseCodecN(m_handle);
    joinExec();
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(m_result, 0);
    MediaProbe probe = probeMedia(folder + "/pipe:1");
    EXPECT_TRUE(probe.opened) << probe.error;
}

// A disk that fills up is told as such (the system's error), not by what closing the encoders
// says afterwards. /dev/full takes the file: every write fails with "no space left".
TEST_F(FlashX, FullDiskIsReportedAsSuch) {
    const std::string path = scratchFolder() + "/full.mp4";
    ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
    startExec(record::programArguments("", path));
    const auto until = Clock::now() + std::chrono::seconds(10);
    // The recording has to end by itself on the write error. The close after the wait only keeps
    // the join from hanging when it does not.
    while (!m_returned && Clock::now() < until)
        std::this_thread::sleep_for(milliseconds(20));
    if (!m_returned)
        CODECLIB_CloseCodecN(m_handle);
    joinExec();
    EXPECT_EQ(m_result, -ENOSPC);
    EXPECT_GE(countLog("No space left on device"), 1);
    // Removes the link and leaves the device it points to alone.
    unlink(path.c_str());
}

// Uses no fixture because FlashX::SetUp would create the feed whose absence is tested. The
// callback is null for the same reason: without SetUp, g_callback points to no live record.
TEST(FlashXWithoutFeed, MissingFeedIsReported) {
    CODECLIB_SetLogHandler(collectLog);
    const std::string path = scratchFolder() + "/nofeed.mp4";
    std::vector<std::string> arguments = record::programArguments("", path);
    std::vector<const char *> pointers = record::argumentPointers(arguments);
    int handle = CODECLIB_CreateCodecN();
    EXPECT_LT(CODECLIB_ExecN(handle, 32, pointers.data(), nullptr), 0);
    EXPECT_EQ(countLog("picture feed 'SHARED_FLAG_MEMORY' is not there"), 1);
    EXPECT_FALSE(exists(path));
}

TEST_F(FlashX, KilledRecordingStillPlays) {
    const std::string path = scratchFolder() + "/killed.mp4";
    const std::string output = scratchFolder() + "/killed.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to a file, where the test looks for "started". The tool
    // flushes that line itself; otherwise it could sit in the child's buffer.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string tool = FLASHX_RECORD_TOOL;
    // Without --seconds the tool records until its process ends, so it cannot finish the file
    // properly before the kill.
    std::vector<std::string> arguments = {tool, "--demo-feed", path};
    std::vector<char *> argv;
    for (std::string &argument : arguments) {
        argv.push_back(argument.data());
    }
    // posix_spawn finds the end of the argument list by this null pointer. The other entries point
    // into arguments, which has to stay unchanged until the spawn.
    argv.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    auto until = Clock::now() + std::chrono::seconds(10);
    while (readFile(output).find("started") == std::string::npos && Clock::now() < until) {
        std::this_thread::sleep_for(milliseconds(20));
    }
    std::this_thread::sleep_for(milliseconds(2500));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    // Shows that the child was still running when the signal came. A tool that had exited by
    // itself would leave a finished file and prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status));

    MediaProbe probe = probeMedia(path);
    ASSERT_TRUE(probe.opened) << probe.error;
    EXPECT_EQ(probe.videoCodec, "h264");
    EXPECT_EQ(probe.audioCodec, "aac");
    EXPECT_GE(probe.videoSeconds, 1.4); // all but the last, unfinished second
    // 21 frames are the 1.4 seconds above at 15 frames a second.
    EXPECT_GE(probe.decodedFrames, 21);
}

} // namespace
