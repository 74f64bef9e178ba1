#include "platform/ProfileIni.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

std::string scratchFile(const std::string &name) {
    const char *scratch = std::getenv("VH_TEST_SCRATCH");
    return std::string(scratch ? scratch : "/tmp") + "/" + name;
}

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

} // namespace

TEST(ProfileIni, WritesCreateReplaceInPlaceAndAppend) {
    const std::string file = scratchFile("layout.ini");
    std::remove(file.c_str());
    ASSERT_TRUE(platform::writeProfileString(file, "Caputure", "CapName", "cam"));
    ASSERT_TRUE(platform::writeProfileString(file, "Version", "version", "1.140000"));
    ASSERT_TRUE(platform::writeProfileString(file, "caputure", "CapOutWidth", "640.000000"));
    ASSERT_TRUE(platform::writeProfileString(file, "CAPUTURE", "capname", "other cam"));
    EXPECT_EQ(readAll(file), "[Caputure]\ncapname=other cam\nCapOutWidth=640.000000\n"
                             "[Version]\nversion=1.140000\n");
}

TEST(ProfileIni, ReadsAreCaseInsensitiveTrimmedAndLimited) {
    const std::string file = scratchFile("read.ini");
    writeAll(file, "[Beauty]\r\n  Filter = pink \r\n[Zimu]\r\nzimu_text=" + std::string(300, 'x') +
                       "\r\nquoted=\"a b\"\r\n");
    EXPECT_EQ(platform::getProfileString(file, "beauty", "FILTER"), "pink");
    EXPECT_EQ(platform::getProfileString(file, "Zimu", "zimu_text").size(), 259u);
    EXPECT_EQ(platform::getProfileString(file, "Zimu", "quoted"), "a b");
    EXPECT_EQ(platform::getProfileString(file, "Zimu", "absent"), "");
    EXPECT_EQ(platform::getProfileString(file, "Nope", "filter"), "");
    EXPECT_EQ(platform::getProfileString(scratchFile("missing.ini"), "a", "b"), "");
}

TEST(ProfileIni, LongReadNeverSplitsACharacter) {
    const std::string file = scratchFile("utf8.ini");
    std::string text;
    for (int i = 0; i < 100; ++i)
        text += "欢"; // 3 bytes each
    writeAll(file, "[Zimu]\nzimu_text=" + text + "\n");
    const std::string read = platform::getProfileString(file, "Zimu", "zimu_text");
    EXPECT_EQ(read.size(), 258u);
    EXPECT_EQ(read, text.substr(0, 258));
}

TEST(ProfileIni, NewKeyGoesAfterTheLastKeyOfItsSection) {
    const std::string file = scratchFile("insert.ini");
    writeAll(file, "[A]\nx=1\n\n[B]\ny=2\n");
    ASSERT_TRUE(platform::writeProfileString(file, "A", "z", "3"));
    EXPECT_EQ(readAll(file), "[A]\nx=1\nz=3\n\n[B]\ny=2\n");
}

TEST(ProfileIni, FailedWriteLeavesThePreviousFileWhole) {
    if (geteuid() == 0)
        GTEST_SKIP() << "a read-only folder does not stop root";
    const std::string folder = scratchFile("locked");
    mkdir(folder.c_str(), 0700);
    const std::string file = folder + "/config.ini";
    writeAll(file, "[A]\nx=1\n");
    chmod(folder.c_str(), 0500);
    EXPECT_FALSE(platform::writeProfileString(file, "A", "x", "2"));
    chmod(folder.c_str(), 0700);
    EXPECT_EQ(readAll(file), "[A]\nx=1\n");
}

TEST(ProfileIni, NumbersUsePrintfAndCRuntimeReads) {
    EXPECT_EQ(platform::formatProfileNumber(640), "640.000000");
    EXPECT_EQ(platform::formatProfileNumber(1.14f), "1.140000");
    EXPECT_EQ(platform::formatProfileNumber(37.9f), "37.900002");
    const struct {
        const char *text;
        long asLong;
        double asDouble;
    } cases[] = {{"640.000000", 640, 640.0}, {"", 0, 0.0},       {"abc", 0, 0.0},
                 {" 12x", 12, 12.0},         {"-3.5", -3, -3.5}, {"37.900000", 37, 37.9}};
    for (const auto &c : cases) {
        EXPECT_EQ(platform::profileAtol(c.text), c.asLong) << c.text;
        EXPECT_DOUBLE_EQ(platform::profileAtof(c.text), c.asDouble) << c.text;
    }
}

// A process killed in the middle of saving leaves either the old file or the new one, whole.
TEST(ProfileIni, KilledWriterNeverLeavesAHalfFile) {
    const std::string file = scratchFile("crash.ini");
    std::vector<platform::ProfileEntry> first, second;
    for (int i = 0; i < 400; ++i) {
        first.push_back({"Zimu", "key" + std::to_string(i), std::string(40, 'a')});
        second.push_back({"Zimu", "key" + std::to_string(i), std::string(40, 'b')});
    }
    std::remove(file.c_str());
    ASSERT_TRUE(platform::writeProfileEntries(file, first.data(), first.size()));
    const std::string firstText = readAll(file);
    ASSERT_TRUE(platform::writeProfileEntries(file, second.data(), second.size()));
    const std::string secondText = readAll(file);

    for (int round = 0; round < 12; ++round) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int i = 0;; ++i) {
                const auto &entries = i % 2 ? first : second;
                platform::writeProfileEntries(file, entries.data(), entries.size());
            }
        }
        usleep(2000 + round * 1500);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::string text = readAll(file);
        EXPECT_TRUE(text == firstText || text == secondText) << "round " << round;
    }
}
