/*
 * Checks which file names count as recordings and what a rescue does with the recordings it finds
 * in the log folder. The second test fills that folder with files to move, to delete and to leave
 * alone, runs the rescue once, and compares the returned outcome with what is on disk. A second
 * run over the leftovers must then report nothing.
 */
#include "platform/OrphanedRecordings.h"
#include "tests/platform/OtherUser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The returned path ends in a slash, so the tests append file names directly.
std::string scratchFolder(const std::string &name) {
    const char *scratch = std::getenv("VH_TEST_SCRATCH");
    const std::string folder = std::string(scratch ? scratch : "/tmp") + "/" + name + "/";
    mkdir(folder.c_str(), 0700);
    return folder;
}

void writeAll(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// lstat looks at the link itself, so a link counts as present whatever it points to.
bool exists(const std::string &path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

} // namespace

TEST(OrphanedRecordings, RecordingNameForm) {
    struct Case {
        const char *name;
        bool recording;
    };
    // A recording name is exactly seven numbers joined by single underscores, then .mp4. Six or
    // eight numbers, a prefix, a doubled underscore or a trailing one all disqualify it.
    const Case cases[] = {
        {"2026_12_16_1_2_3_456.mp4", true},
        {"2026_1_1_0_0_0_0.mp4", true},
        {"2026_12_16_1_2_3.mp4", false},
        {"2026_12_16_1_2_3_4_5.mp4", false},
        {"2026_12_16_1_2_3_456.mov", false},
        {"my_2026_12_16_1_2_3_456.mp4", false},
        {"2026__12_16_1_2_3_456.mp4", false},
        {"2026_12_16_1_2_3_456_.mp4", false},
        {".mp4", false},
        {"TorvaneLog_1.log", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(platform::OrphanedRecordings::isRecordingName(c.name), c.recording) << c.name;
}

// What a killed recording left in the log folder goes to the video folder, next to (never
// over) what is there; the logs, the user's own files and links stay.
TEST(OrphanedRecordings, LeftRecordingsMoveToTheVideoFolder) {
    const std::string log = scratchFolder("rescue-log");
    const std::string video = scratchFolder("rescue-home") + "Video/"; // made by the rescue
    writeAll(log + "2026_12_16_1_2_3_456.mp4", "first recording");
    writeAll(log + "2026_12_16_1_5_0_9.mp4", "second recording");
    writeAll(log + "2026_12_16_1_6_0_1.mp4", ""); // killed before its first byte
    writeAll(log + "TorvaneLog_1.log", "log");
    writeAll(log + "holiday.mp4", "the user's");
    // The link bears a valid recording name, so only its being a link can keep it in place.
    // symlink fails on an existing name, so the log folder must not hold this one already.
    ASSERT_EQ(symlink((log + "holiday.mp4").c_str(), (log + "2026_12_16_1_7_0_2.mp4").c_str()), 0);
    bool foreign = false;
    // Giving a file away takes root, so this case is set up only then. Root could move the file
    // without trouble, so its staying shows that the owner is checked.
    if (testsupport::canActAsOtherUser()) {
        writeAll(log + "2026_12_16_1_8_0_3.mp4", "theirs");
        foreign = chown((log + "2026_12_16_1_8_0_3.mp4").c_str(), testsupport::kOtherUser,
                        testsupport::kOtherUser) == 0;
    }
    // The folder has to exist before the clashing file can be put in it.
    mkdir(video.c_str(), 0700);
    writeAll(video + "2026_12_16_1_5_0_9.mp4", "already saved once");

    const auto outcome = platform::OrphanedRecordings::rescue(log, video);
    EXPECT_TRUE(outcome.failed.empty());
    EXPECT_EQ(outcome.emptyRemoved, 1);
    ASSERT_EQ(outcome.moved.size(), 2u);
    EXPECT_EQ(readAll(video + "2026_12_16_1_2_3_456.mp4"), "first recording");
    EXPECT_EQ(readAll(video + "2026_12_16_1_5_0_9.mp4"), "already saved once");
    // The name was taken, so _1 is added before the extension and both contents survive.
    EXPECT_EQ(readAll(video + "2026_12_16_1_5_0_9_1.mp4"), "second recording");
    for (const char *gone :
         {"2026_12_16_1_2_3_456.mp4", "2026_12_16_1_5_0_9.mp4", "2026_12_16_1_6_0_1.mp4"})
        EXPECT_FALSE(exists(log + gone)) << gone;
    for (const char *kept : {"TorvaneLog_1.log", "holiday.mp4", "2026_12_16_1_7_0_2.mp4"})
        EXPECT_TRUE(exists(log + kept)) << kept;
    if (foreign) {
        EXPECT_TRUE(exists(log + "2026_12_16_1_8_0_3.mp4"));
    }

    // Nothing left: nothing to tell.
    const auto again = platform::OrphanedRecordings::rescue(log, video);
    // The link and any foreign file are still in the log folder, yet they count neither as moved
    // nor as failed.
    EXPECT_TRUE(again.moved.empty());
    EXPECT_TRUE(again.failed.empty());
}
