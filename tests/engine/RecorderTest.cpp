/*
 * Checks a recording from start to stored file, first against a library played by the test and
 * then against the real one. startRecord launches a thread that looks up the microphone, creates a
 * codec and stays in exec until stopRecord has it closed; the ended hook then reports how it went.
 * The fake library and the hooks can hold that thread at chosen points, which makes races between
 * start, stop and callback repeatable. The last tests record a real feed and pass the file through
 * beginSave and finishSave.
 */
#include "engine/Recorder.h"
#include "engine/CodecLibrary.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "tests/flashx/MediaProbe.h"
#include "tests/flashx/TestFeed.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

// Compared as one string, so the order of the options counts as well as their values.
const char kExpectedOptions[] =
    "ref=3:b-adapt=1:b-pyramid=strict:bframes=3:no-8x8dct=1:analyse=all:subq=7:me=umh:"
    "trellis=1:min-keyint=25:keyint=250:vbv-bufsize=2000:vbv-maxrate=2000";

// Reads the file of the current slot, so initLog must have run first.
std::string logText() {
    std::ifstream in(logFolder() + "TorvaneLog_" + std::to_string(logSlot()) + ".log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// True when the parts appear in this order in the text.
bool inOrder(const std::string &text, std::initializer_list<std::string> parts) {
    // The search resumes behind the previous match, so other text may lie between the parts but
    // they cannot overlap: "ab" then "b" is not found in "ab".
    std::size_t at = 0;
    for (const std::string &part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) {
            return false;
        }
        at += part.size();
    }
    return true;
}

std::size_t mp4FilesIn(const std::string &folder) {
    std::size_t count = 0;
    // Looks at this folder alone, not its subfolders, and throws if the folder does not exist.
    for (const auto &entry : fs::directory_iterator(folder)) {
        count += entry.path().extension() == ".mp4" ? 1 : 0;
    }
    return count;
}

template <typename Predicate> bool waitFor(Predicate predicate, int ms = 5000) {
    auto until = std::chrono::steady_clock::now() + milliseconds(ms);
    while (!predicate() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(milliseconds(5));
    }
    // Asked once more after the deadline, so a condition met during the last sleep still counts.
    // The predicate runs many times and must not change anything.
    return predicate();
}

class RecordingEnvironment : public ::testing::Environment {
public:
    void SetUp() override { initLog(); }
};
// Registered while statics are initialised, before any test runs; googletest takes ownership and
// deletes the object.
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new RecordingEnvironment);

TEST(RecorderNames, ArgumentVectorHasThirtyTwoElementsWithTheInputFourth) {
    const Recorder::Arguments arguments =
        Recorder::buildArguments("video=Vantorelle直播伴侣:audio=Mic", "/tmp/a.mp4");
    ASSERT_EQ(arguments.size(), 32u);
    const std::pair<int, std::string> expected[] = {
        {0, "-f"},         {1, "dshow"},
        {2, "-i"},         {3, "video=Vantorelle直播伴侣:audio=Mic"},
        {4, "-vsync"},     {5, "2"},
        {6, "-async"},     {7, "1"},
        {8, "-acodec"},    {9, "libaacplus"},
        {10, "-ac"},       {11, "2"},
        {12, "-ar"},       {13, "44100"},
        {14, "-ab"},       {15, "32k"},
        {16, "-vcodec"},   {17, "libx264"},
        {18, "-profile"},  {19, "main"},
        {20, "-x264opts"}, {21, kExpectedOptions},
        {22, "-r"},        {23, "15"},
        {24, "-b"},        {25, "800k"},
        {26, "-s"},        {27, "640x480"},
        {28, "-f"},        {29, "mp4"},
        {30, "-y"},        {31, "/tmp/a.mp4"},
    };
    for (const auto &[index, value] : expected) {
        // Indexes count from 0 but the message counts from 1, so the input at index 3 is reported
        // as element 4.
        EXPECT_EQ(arguments[index], value) << "element " << index + 1;
    }
}

TEST(RecorderNames, TimestampNameHasNoLeadingZeros) {
    struct Case {
        int year, month, day, hour, minute, second, random;
        const char *name;
    };
    const Case cases[] = {
        {2018, 3, 7, 9, 5, 3, 1234, "2018_3_7_9_5_3_1234"},
        {1999, 12, 31, 23, 59, 59, 32767, "1999_12_31_23_59_59_32767"},
        {2024, 1, 1, 0, 0, 0, 0, "2024_1_1_0_0_0_0"},
    };
    for (const Case &c : cases) {
        std::tm t{};
        // std::tm counts years from 1900 and months from 0: March 2018 is stored as 118 and 2.
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        EXPECT_EQ(Recorder::formatTimestampName(t, c.random), c.name);
    }
}

// The library's side, played by the test: records what it is asked and answers as told.
struct FakeLibrary {
    // RunUntilClosed calls back first and then waits for the close; CallBackAfterClose does it the
    // other way round. The two failing modes return without calling back.
    enum class Mode { RunUntilClosed, CallBackAfterClose, FailAtOnce, FailAfterLines };
    // The entry points are lambdas without captures, so they can reach the test's object only
    // through this pointer.
    static FakeLibrary *current;

    Mode mode = Mode::RunUntilClosed;
    // Guards the handles and arguments, which the recording thread and the stopping thread both
    // touch; wake announces a close.
    std::mutex mutex;
    std::condition_variable wake;
    void *user = nullptr;
    int creates = 0;
    int closedHandle = 0;
    std::vector<std::string> arguments;
    CODECLIB_LogHandler log = nullptr;
    // When set, creating a codec logs this line and fails, as the library does out of memory.
    std::string createFailure;
    // FailAfterLines: the lines the library writes, then what it returns.
    std::vector<std::string> lines;
    int failure = -1;

    static CodecEntryPoints entryPoints() {
        CodecEntryPoints entry;
        entry.startup = [](void *user) {
            // Kept so that exec can hand it back in the callback, and so that a test can see who
            // registered.
            current->user = user;
            return 0;
        };
        entry.destroy = [] { return 0; };
        entry.setLogHandler = [](CODECLIB_LogHandler handler) { current->log = handler; };
        entry.createCodec = [] {
            std::lock_guard<std::mutex> lock(current->mutex);
            if (!current->createFailure.empty()) {
                // Logs while the caller is still inside createCodec, which is what shows whether
                // the recorder's log handler can cope with that.
                current->log(current->createFailure.c_str());
                return -12;
            }
            // Handles count up from 41, so a valid one is positive and differs between recordings.
            return 40 + ++current->creates;
        };
        entry.exec = [](int handle, int argc, const char *const *argv, CODECLIB_Callback cb) {
            FakeLibrary &f = *current;
            // A unique_lock because it has to be released around the callback and during the wait.
            std::unique_lock<std::mutex> lock(f.mutex);
            f.arguments.assign(argv, argv + argc);
            if (f.mode == Mode::FailAtOnce) {
                return -3;
            }
            if (f.mode == Mode::FailAfterLines) {
                for (const std::string &line : f.lines)
                    f.log(line.c_str());
                return f.failure;
            }
            if (f.mode == Mode::RunUntilClosed) {
                // Released for the callback: if the recorder answered by closing the codec,
                // closeCodec would need this same mutex.
                lock.unlock();
                cb(handle, f.user);
                lock.lock();
            }
            // The condition is tested before sleeping, so a close that came earlier is not missed.
            f.wake.wait(lock, [&] { return f.closedHandle == handle; });
            if (f.mode == Mode::CallBackAfterClose) {
                // By now the codec is closed, so the recorder hears of a running recording after
                // it was stopped.
                lock.unlock();
                cb(handle, f.user);
            }
            return 0;
        };
        entry.closeCodec = [](int handle) {
            {
                // The lock ends with the inner block, so the woken thread can take it straight
                // away.
                std::lock_guard<std::mutex> lock(current->mutex);
                current->closedHandle = handle;
            }
            current->wake.notify_all();
            return 0;
        };
        return entry;
    }
};
FakeLibrary *FakeLibrary::current = nullptr;

class RecorderWithFakeLibrary : public ::testing::Test {
protected:
    // The pointer is read when an entry point is called, not when the table is built, so setting
    // it after m_library exists is early enough. It must precede the recorder, which calls
    // startup.
    void SetUp() override { FakeLibrary::current = &m_fake; }

    Recorder::Hooks hooks() {
        Recorder::Hooks h;
        // Blocks while m_micReleased is false, which lets a test hold the recording thread before
        // any codec exists.
        h.micName = [this] {
            std::unique_lock<std::mutex> lock(m_hookMutex);
            m_hookWake.wait(lock, [this] { return m_micReleased; });
            return std::string("USB 麦克风");
        };
        h.snapToFile = [this](const std::string &path) {
            m_snapshots.push_back(path);
            std::ofstream(path) << "jpeg";
            return 0;
        };
        // Runs on the recording thread. Both lists grow under one lock, so the same index in each
        // belongs to the same recording.
        h.ended = [this](RecordingEnd how, const std::string &reason) {
            std::lock_guard<std::mutex> lock(m_endsLock);
            m_ends.push_back(how);
            m_reasons.push_back(reason);
        };
        return h;
    }

    // The flag is set under the lock the waiting hook uses, so the wake-up cannot fall between its
    // check and its sleep.
    void releaseMic() {
        {
            std::lock_guard<std::mutex> lock(m_hookMutex);
            m_micReleased = true;
        }
        m_hookWake.notify_all();
    }

    // The hooks point into this fixture. Each test keeps its recorder as a local, so it is
    // destroyed before these members.
    FakeLibrary m_fake;
    CodecLibrary m_library{FakeLibrary::entryPoints()};
    std::mutex m_hookMutex;
    std::condition_variable m_hookWake;
    bool m_micReleased = true;
    std::vector<std::string> m_snapshots;
    // The hook runs on the recording thread, just after it stops counting as running.
    std::vector<RecordingEnd> ends() {
        std::lock_guard<std::mutex> lock(m_endsLock);
        return m_ends;
    }
    std::vector<std::string> reasons() {
        std::lock_guard<std::mutex> lock(m_endsLock);
        return m_reasons;
    }
    std::mutex m_endsLock;
    std::vector<RecordingEnd> m_ends;
    std::vector<std::string> m_reasons;
};

TEST_F(RecorderWithFakeLibrary, RecordsWithTheProgramVectorIntoTheLogFolder) {
    Recorder recorder(m_library, hooks());
    EXPECT_EQ(m_fake.user, &recorder);
    ASSERT_EQ(recorder.startRecord(), 0);
    EXPECT_TRUE(recorder.recording());
    // Waits for a codec so that the stop takes the normal path of closing it; a stop before that
    // point has its own test.
    ASSERT_TRUE(waitFor([&] { return recorder.codecHandle() > 0; }));
    EXPECT_EQ(recorder.startRecord(), -1) << "one recording at a time";
    recorder.stopRecord();
    // The flag drops as soon as stopRecord returns, while the file is complete only after
    // waitForRecordingEnd.
    EXPECT_FALSE(recorder.recording());
    recorder.waitForRecordingEnd();
    EXPECT_EQ(recorder.lastResult(), 0);
    EXPECT_EQ(m_fake.closedHandle, recorder.codecHandle());

    const std::string logFolderPath = platform::appDataFolder() + "/VantorelleHelper/Log/";
    ASSERT_EQ(m_fake.arguments.size(), 32u);
    // The audio part is the name the microphone hook returned.
    EXPECT_EQ(m_fake.arguments[3], "video=Vantorelle直播伴侣:audio=USB 麦克风");
    EXPECT_EQ(m_fake.arguments[31], recorder.recordingFile());
    EXPECT_EQ(recorder.recordingFolder(), logFolderPath);
    // Four digits for the year, five groups of one or two digits for the rest of the time, then a
    // random number of up to five digits.
    EXPECT_TRUE(std::regex_match(recorder.recordingFile(),
                                 std::regex(logFolderPath + R"(\d{4}(_\d{1,2}){5}_\d{1,5}\.mp4)")));
    EXPECT_TRUE(fs::is_directory(platform::documentsFolder() + "/VantorelleBanlv/Video"));
    ASSERT_EQ(m_snapshots.size(), 1u);
    EXPECT_EQ(m_snapshots[0], recorder.snapshotPath());
    EXPECT_EQ(fs::path(m_snapshots[0]).parent_path(),
              fs::path(platform::documentsFolder() + "/TorvaneZhuShou/Pic"));
    EXPECT_EQ(fs::path(m_snapshots[0]).extension(), ".jpg");
    EXPECT_TRUE(inOrder(logText(), {"start luxiang", "luxiang  stop"}));
    EXPECT_TRUE(inOrder(logText(), {"snap succefully"}));
}

TEST_F(RecorderWithFakeLibrary, StopBeforeTheLibraryRunsStillStops) {
    m_micReleased = false; // the thread waits in the microphone lookup
    Recorder recorder(m_library, hooks());
    recorder.startRecord();
    recorder.stopRecord();
    releaseMic();
    recorder.waitForRecordingEnd();
    EXPECT_FALSE(recorder.recording());
    // The thread must notice the stop after the lookup: no codec is created and exec is not
    // reached.
    EXPECT_EQ(m_fake.creates, 0);
    EXPECT_TRUE(m_fake.arguments.empty());
}

TEST_F(RecorderWithFakeLibrary, LateCallbackDoesNotReviveTheFlag) {
    // The callback normally marks the start of a recording; here it comes after the close and must
    // leave the flag off.
    m_fake.mode = FakeLibrary::Mode::CallBackAfterClose;
    Recorder recorder(m_library, hooks());
    recorder.startRecord();
    ASSERT_TRUE(waitFor([&] { return recorder.codecHandle() > 0; }));
    recorder.stopRecord();
    recorder.waitForRecordingEnd();
    EXPECT_FALSE(recorder.recording());
}

TEST_F(RecorderWithFakeLibrary, RecordingThatFailsClearsTheFlagAndSaysSo) {
    m_fake.mode = FakeLibrary::Mode::FailAtOnce;
    Recorder recorder(m_library, hooks());
    recorder.startRecord();
    recorder.waitForRecordingEnd();
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(recorder.lastResult(), -3);
    // The failure is logged before the usual closing line, which appears even when the recording
    // failed.
    EXPECT_TRUE(inOrder(logText(), {"luxiang failed: -3", "luxiang  stop"}));
    EXPECT_EQ(ends(), std::vector<RecordingEnd>{RecordingEnd::Failed});
}

// The user reads what went wrong first, in plain words for a full disk, not what closing the
// encoders said after it.
TEST_F(RecorderWithFakeLibrary, FailureIsToldByItsFirstCause) {
    const std::vector<std::string> lines = {
        "writing '/x.mp4' failed: No space left on device",
        "[aac @ 0x1] 1 frames left in the queue on closing",
    };
    struct Case {
        int failure;
        std::string reason;
    };
    // Known disk errors have their own text; any other code, such as -1, falls back to the first
    // line the library logged.
    const Case cases[] = {
        {-ENOSPC, Recorder::kDiskFullText},
        {-EDQUOT, Recorder::kDiskFullText},
        {-EFBIG, Recorder::kFileTooLargeText},
        {-1, lines[0]},
    };
    m_fake.mode = FakeLibrary::Mode::FailAfterLines;
    m_fake.lines = lines;
    // One recorder serves all four cases, so the reason of one run must not leak into the next.
    Recorder recorder(m_library, hooks());
    for (const Case &c : cases) {
        m_fake.failure = c.failure;
        ASSERT_EQ(recorder.startRecord(), 0);
        recorder.waitForRecordingEnd();
        // Calling back() on an empty list is undefined, so the test stops here if the hook did not
        // run.
        ASSERT_FALSE(reasons().empty());
        EXPECT_EQ(reasons().back(), c.reason) << c.failure;
    }
    EXPECT_EQ(ends(), std::vector<RecordingEnd>(4, RecordingEnd::Failed));
}

// The library may log from inside the call that creates the codec, which the recorder makes
// while holding its own lock: the line is kept, and nothing waits on itself.
TEST_F(RecorderWithFakeLibrary, LineLoggedWhileCreatingTheCodecIsKept) {
    m_fake.createFailure = "recording 0 ended: out of memory";
    Recorder recorder(m_library, hooks());
    ASSERT_EQ(recorder.startRecord(), 0);
    recorder.waitForRecordingEnd();
    ASSERT_FALSE(reasons().empty());
    EXPECT_EQ(reasons().back(), m_fake.createFailure);
    EXPECT_EQ(ends(), std::vector<RecordingEnd>{RecordingEnd::Failed});
}

TEST_F(RecorderWithFakeLibrary, NoNewRecordingWhileThePreviousOneFinishesItsFile) {
    m_micReleased = false; // the thread is held in the microphone lookup after the stop
    Recorder recorder(m_library, hooks());
    ASSERT_EQ(recorder.startRecord(), 0);
    recorder.stopRecord();
    // Stopped but not finished: the flag is already off, yet the thread still counts as running
    // and blocks a new start.
    EXPECT_TRUE(recorder.threadRunning());
    EXPECT_EQ(recorder.startRecord(), -1);
    releaseMic();
    // Both are awaited because the hook runs shortly after the thread stops counting as running.
    ASSERT_TRUE(waitFor([&] { return !recorder.threadRunning() && !ends().empty(); }));
    EXPECT_EQ(ends(), std::vector<RecordingEnd>{RecordingEnd::Stopped});
    EXPECT_EQ(recorder.startRecord(), 0);
    recorder.stopRecord();
}

TEST(CodecLibraryLoading, ResolvesTheEntryPointsOrSaysWhichIsMissing) {
    CodecLibrary real;
    ASSERT_EQ(real.load(), 0) << real.errorText();
    EXPECT_TRUE(real.isLoaded());
    EXPECT_NE(real.entryPoints().setLogHandler, nullptr);

    CodecLibrary other;
    // The maths library loads but lacks the entry points, so this reaches the symbol lookup and
    // not the missing-file case.
    EXPECT_EQ(other.load("libm.so.6"), -1);
    EXPECT_FALSE(other.isLoaded());
    EXPECT_NE(other.errorText().find("CODECLIB_Startup"), std::string::npos);
}

// With the real library: records the feed, stores or discards the file as the save dialog says.
class RecorderWithFlashX : public ::testing::Test {
protected:
    // The feed exists and holds a picture before anything records, because the real library takes
    // its video from there.
    void SetUp() override {
        ASSERT_EQ(m_feed.create(), 0);
        std::vector<unsigned char> picture;
        TestFeed::drawPattern(picture, 640, 480, 3);
        m_feed.publish(picture.data(), 640, 480);
        ASSERT_EQ(m_library.load(), 0) << m_library.errorText();
        Recorder::Hooks hooks;
        // No microphone name is given, so the recording does not depend on a sound device.
        hooks.micName = [] { return std::string(); };
        hooks.snapToFile = [](const std::string &path) {
            std::ofstream(path) << "jpeg";
            return 0;
        };
        m_recorder = std::make_unique<Recorder>(m_library, hooks);
    }

    void record(int ms) {
        ASSERT_EQ(m_recorder->startRecord(), 0);
        std::this_thread::sleep_for(milliseconds(ms));
        // Still on after the pause, so the recording did not end by itself.
        EXPECT_TRUE(m_recorder->recording());
        m_recorder->stopRecord();
    }

    // The recorder is declared last and so destroyed first, while the library and the feed it uses
    // still exist.
    TestFeed m_feed;
    CodecLibrary m_library;
    std::unique_ptr<Recorder> m_recorder;
};

TEST_F(RecorderWithFlashX, StoredRecordingPlays) {
    record(1500);
    const std::string proposed = m_recorder->beginSave();
    EXPECT_EQ(proposed, m_recorder->timestampName() + ".mp4");
    const std::string target = platform::documentsFolder() + "/" + proposed;
    StoreResult result = m_recorder->finishSave(target);
    EXPECT_EQ(result.outcome, StoreOutcome::Stored) << result.reason;
    // Storing leaves no copy behind in the recording folder.
    EXPECT_EQ(mp4FilesIn(m_recorder->recordingFolder()), 0u);

    MediaProbe probe = probeMedia(target);
    ASSERT_TRUE(probe.opened) << probe.error;
    EXPECT_EQ(probe.videoCodec, "h264");
    // The file has an audio track even though no microphone was named.
    EXPECT_EQ(probe.audioCodec, "aac");
    EXPECT_NEAR(probe.videoSeconds, 1.5, 0.3);
    EXPECT_TRUE(inOrder(logText(), {"start luxiang", "luxiang  stop", "start  store   video",
                                    target, "stop  store  video"}));
    EXPECT_TRUE(inOrder(logText(), {"FlashX: no sound device was named"}));
}

TEST_F(RecorderWithFlashX, CancelledSaveLeavesNoRecordingBehind) {
    record(700);
    m_recorder->beginSave();
    // An empty path stands for a cancelled dialog: the recording is deleted, not kept for later.
    StoreResult result = m_recorder->finishSave("");
    EXPECT_EQ(result.outcome, StoreOutcome::Discarded);
    EXPECT_EQ(mp4FilesIn(m_recorder->recordingFolder()), 0u);
}

} // namespace
