/*
 * Checks storeRecording() against real files: the fixture lays out a fresh scratch folder with a
 * temporary recording under "Log" and an empty "Videos" folder, and the tests pass it different
 * targets. Each test compares the reported outcome with what is then on disk, because the rule
 * under test is about data loss. The recording may disappear only after a full copy or a cancelled
 * dialog, and a failed attempt must leave an older target file as it was.
 */
#include "engine/RecordingStore.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that can't be opened yields an empty string, so comparing with non-empty content also
    // proves the file exists.
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path &path, const std::string &content) {
    // The temporary stream closes at the end of this statement, so the bytes are on file before
    // the next call looks at them; existing content is replaced.
    std::ofstream(path, std::ios::binary) << content;
}

class StoreRecording : public ::testing::Test {
protected:
    void SetUp() override {
        const char *scratch = std::getenv("VH_TEST_SCRATCH");
        m_root = fs::path(scratch ? scratch : fs::temp_directory_path().string()) / "store";
        // Leftovers from an earlier test or run would upset the file counts, so the tree is
        // rebuilt before every test.
        fs::remove_all(m_root);
        fs::create_directories(m_root / "Log");
        fs::create_directories(m_root / "Videos");
        m_recording = m_root / "Log" / "2018_3_7_9_5_3_77.mp4";
        // 200003 bytes: well above the 50000 byte limit used for the full disk, and the distinct
        // tail shows up a copy that was cut short.
        m_content = std::string(200000, 'v') + "end";
        writeFile(m_recording, m_content);
    }

    // Nothing but the expected files: no half-written copy is left behind.
    std::size_t filesIn(const fs::path &folder) {
        std::size_t count = 0;
        for (const auto &entry : fs::directory_iterator(folder)) {
            count += entry.is_regular_file() ? 1 : 0;
        }
        return count;
    }

    fs::path m_root;
    fs::path m_recording;
    std::string m_content;
};

TEST_F(StoreRecording, CancelDiscardsTheRecording) {
    // An empty target is how a cancelled dialog arrives.
    StoreResult result = storeRecording(m_recording, "");
    EXPECT_EQ(result.outcome, StoreOutcome::Discarded);
    EXPECT_FALSE(fs::exists(m_recording));
}

TEST_F(StoreRecording, CopiesToTheChosenPathAndRemovesTheTemporaryFile) {
    const fs::path existing = m_root / "Videos" / "old.mp4";
    writeFile(existing, "an older file the user chose to replace");
    struct Case {
        std::string target; // as the dialog hands it over
        fs::path expected;
    };
    // The last target joins the name with a backslash, which must act as a folder separator and
    // not end up inside the file name.
    const Case cases[] = {
        {(m_root / "Videos" / "new.mp4").string(), m_root / "Videos" / "new.mp4"},
        {existing.string(), existing},
        {(m_root / "Videos").string() + "\\win.mp4", m_root / "Videos" / "win.mp4"},
    };
    for (const Case &c : cases) {
        // A successful store removes the recording, so each round needs a new one.
        writeFile(m_recording, m_content);
        StoreResult result = storeRecording(m_recording, c.target);
        EXPECT_EQ(result.outcome, StoreOutcome::Stored) << c.target << ": " << result.reason;
        EXPECT_EQ(result.location, c.expected.string());
        EXPECT_EQ(readFile(c.expected), m_content) << c.target;
        EXPECT_FALSE(fs::exists(m_recording)) << c.target;
    }
    // new.mp4, win.mp4 and old.mp4, the last replaced in place.
    EXPECT_EQ(filesIn(m_root / "Videos"), 3u);
}

TEST_F(StoreRecording, TargetThatIsTheRecordingItselfKeepsIt) {
    const std::string spellings[] = {
        m_recording.string(),
        (m_root / "Log" / "." / m_recording.filename()).string(),
        (m_root / "Log").string() + "\\" + m_recording.filename().string(),
    };
    // The recording is not rewritten between rounds: copying it onto itself or deleting it would
    // break the current check and those after it.
    for (const std::string &target : spellings) {
        StoreResult result = storeRecording(m_recording, target);
        EXPECT_EQ(result.outcome, StoreOutcome::SamePath) << target;
        EXPECT_EQ(readFile(m_recording), m_content) << target;
    }
}

TEST_F(StoreRecording, FailedCopyKeepsTheRecordingAndTheOldTarget) {
    const fs::path existing = m_root / "Videos" / "old.mp4";
    writeFile(existing, "keep me");
    writeFile(m_root / "not-a-folder", "x");
    // In turn: the parent folder is missing, the parent is a regular file, and the target is
    // itself a folder.
    const std::string targets[] = {
        (m_root / "missing" / "a.mp4").string(), (m_root / "not-a-folder" / "a.mp4").string(),
        (m_root / "Videos").string(), // a folder
    };
    for (const std::string &target : targets) {
        StoreResult result = storeRecording(m_recording, target);
        EXPECT_EQ(result.outcome, StoreOutcome::Failed) << target;
        EXPECT_EQ(result.location, m_recording.string());
        EXPECT_FALSE(result.reason.empty());
        EXPECT_EQ(readFile(m_recording), m_content) << target;
    }

    // A full disk, made by a file size limit smaller than the recording.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit returns an error; its default action would end
    // the test process.
    rlimit previous;
    getrlimit(RLIMIT_FSIZE, &previous);
    rlimit small = previous;
    // Only the soft limit drops, so it can be raised again without privileges.
    small.rlim_cur = 50000;
    setrlimit(RLIMIT_FSIZE, &small);
    StoreResult result = storeRecording(m_recording, existing);
    // The limit holds for the whole process, so it is lifted before anything else writes a file.
    setrlimit(RLIMIT_FSIZE, &previous);
    EXPECT_EQ(result.outcome, StoreOutcome::Failed);
    EXPECT_EQ(result.location, m_recording.string());
    EXPECT_EQ(readFile(m_recording), m_content);
    EXPECT_EQ(readFile(existing), "keep me");
    EXPECT_EQ(filesIn(m_root / "Videos"), 1u);
}

TEST_F(StoreRecording, NoRecordingLeavesTheTargetAlone) {
    const fs::path existing = m_root / "Videos" / "old.mp4";
    writeFile(existing, "keep me");
    fs::remove(m_recording);
    // The missing source has to be noticed before the target is opened for writing, or the old
    // file would be emptied.
    StoreResult result = storeRecording(m_recording, existing);
    EXPECT_EQ(result.outcome, StoreOutcome::Missing);
    EXPECT_EQ(readFile(existing), "keep me");
}

} // namespace
