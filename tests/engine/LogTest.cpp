/*
 * Checks the log by reading its files back from disk. initLog picks one of five numbered files and
 * stores the number for the next start, and writeLog appends entries to the chosen file. The slot
 * is shared by the whole process, so the tests call initLog again to act as a new start of the
 * program.
 */
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace {

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeAll(const std::string &path, const std::string &content) {
    std::ofstream(path, std::ios::binary) << content;
}

std::string expectedFolder() {
    // Built from HOME and not from logFolder(), so the folder itself is checked too.
    return std::string(std::getenv("HOME")) + "/.config/VantorelleHelper/Log/";
}

} // namespace

// The slot is process-wide, so the whole rotation story is one test in start order.
TEST(Log, SlotsRotateAndEntriesHaveTheFixedFormat) {
    // With no stored number the first start must take slot 1.
    std::filesystem::remove_all(expectedFolder());
    initLog();
    EXPECT_EQ(logFolder(), expectedFolder());
    EXPECT_EQ(logSlot(), 1);
    EXPECT_EQ(readAll(expectedFolder() + "Torvane_Log_Num.log"), "1");

    writeLog("capture manager 构造函数 successfully");
    // Percent signs must come out as written, which fails if the message is ever used as a format
    // string.
    writeLog("100% done %s %d");
    const std::string first = readAll(expectedFolder() + "TorvaneLog_1.log");
    // Month and day have no leading zero, and two spaces separate the time from the message.
    const std::regex entry("\nlog_info: \\d{4}-[1-9]\\d?-[1-9]\\d?( \\d{1,2}:\\d{1,2}:\\d{1,2})  ");
    EXPECT_TRUE(std::regex_search(first, entry)) << first;
    // An entry begins with its line break, so the first message is followed directly by the second
    // entry's start.
    EXPECT_NE(first.find("  capture manager 构造函数 successfully\nlog_info"), std::string::npos);
    EXPECT_NE(first.find("  100% done %s %d"), std::string::npos);
    EXPECT_EQ(first.front(), '\n');

    // The number moves on by one and wraps from 5 to 1; unreadable, empty or out-of-range text
    // also gives 1.
    const struct {
        std::string stored;
        int slot;
    } starts[] = {{"1", 2}, {"4", 5}, {"5", 1}, {"x", 1}, {"", 1}, {"9", 1}};
    for (const auto &start : starts) {
        writeAll(expectedFolder() + "Torvane_Log_Num.log", start.stored);
        initLog();
        EXPECT_EQ(logSlot(), start.slot) << "stored '" << start.stored << "'";
        EXPECT_EQ(readAll(expectedFolder() + "Torvane_Log_Num.log"), std::to_string(start.slot));
    }

    // Back on slot 1: the earlier run's entries stay above the new ones.
    writeLog("later run");
    const std::string again = readAll(expectedFolder() + "TorvaneLog_1.log");
    EXPECT_EQ(again.find(first), 0u);
    EXPECT_NE(again.find("later run"), std::string::npos);
}

TEST(Log, ConcurrentWritersNeverInterleaveWithinAnEntry) {
    initLog();
    const std::string path = expectedFolder() + "TorvaneLog_" + std::to_string(logSlot()) + ".log";
    // Removed after the slot is known, so the count below covers this test's entries alone.
    std::filesystem::remove(path);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            // The letter follows from the thread number, thread 2 writing 200 times 'c', so text
            // mixed from two threads is noticed.
            const std::string message = "thread" + std::to_string(t) + std::string(200, 'a' + t);
            for (int i = 0; i < 50; ++i)
                writeLog(message);
        });
    for (auto &writer : writers)
        writer.join();
    std::istringstream lines(readAll(path));
    std::string line;
    int entries = 0;
    const std::regex whole("log_info: [0-9: -]+  thread([0-3])([a-d]{200})");
    while (std::getline(lines, line)) {
        // The line break at the start of the file yields an empty first line.
        if (line.empty())
            continue;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, whole)) << line;
        EXPECT_EQ(match[2].str(), std::string(200, 'a' + std::stoi(match[1].str())));
        ++entries;
    }
    EXPECT_EQ(entries, 200);
}

TEST(Log, LongFolderNamesAreNotCut) {
    const std::string deep = std::string(std::getenv("HOME")) + "/" + std::string(120, 'u');
    setenv("XDG_CONFIG_HOME", deep.c_str(), 1);
    initLog();
    writeLog("deep entry");
    // The variable belongs to the whole process and would redirect later initLog calls.
    unsetenv("XDG_CONFIG_HOME");
    const std::string path = deep + "/VantorelleHelper/Log/TorvaneLog_1.log";
    EXPECT_NE(readAll(path).find("deep entry"), std::string::npos);
}
