/*
 * Appends timestamped entries to one of five numbered log files. initLog reads the last slot from
 * a one-digit counter file and moves on to the next; writeLog then opens, extends and closes that
 * slot's file on each call. Folder and slot are shared state behind one mutex, and slot 0 means
 * initLog has not run, which makes writeLog return at once.
 */
#include "platform/Log.h"

#include "platform/AppFolders.h"
#include "platform/Paths.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

// Paths are held as strings of any length: a long user name or folder never cuts them short.
std::mutex g_logLock;
std::string g_logFolder;
int g_logSlot = 0;

const char kSlotFileName[] = "Torvane_Log_Num.log";

std::string logFilePath(int slot) {
    return g_logFolder + "TorvaneLog_" + std::to_string(slot) + ".log";
}

} // namespace

void initLog() {
    std::lock_guard<std::mutex> guard(g_logLock);
    g_logFolder = platform::logFolder();
    platform::makeDirectoryChain(g_logFolder);

    const std::string counter = g_logFolder + kSlotFileName;
    std::FILE *file = std::fopen(counter.c_str(), "rb+");
    if (!file) {
        file = std::fopen(counter.c_str(), "wb+");
        if (file) {
            std::fputc('1', file);
            std::fclose(file);
        }
        // Slot 1 is used whether or not a new counter file could be made.
        g_logSlot = 1;
        return;
    }
    const int first = std::fgetc(file);
    const int stored = (first >= '0' && first <= '9') ? first - '0' : 0;
    // A stored 1 to 4 goes up by one and 5 or more wraps to 1; a counter without a digit counts as
    // 0 and also gives 1.
    g_logSlot = stored >= 5 ? 1 : stored + 1;
    // C requires a seek between reading and writing one stream; this one also puts the new digit
    // over the old.
    std::fseek(file, 0, SEEK_SET);
    std::fputc('0' + g_logSlot, file);
    std::fclose(file);
}

void writeLog(const char *message) {
    if (!message)
        return;
    std::lock_guard<std::mutex> guard(g_logLock);
    if (g_logSlot == 0)
        return;
    std::FILE *file = std::fopen(logFilePath(g_logSlot).c_str(), "a");
    if (!file)
        return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::fprintf(file, "\nlog_info: %d-%d-%d %d:%d:%d  ", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::fputs(message, file);
    std::fflush(file);
    std::fclose(file);
}

std::string logFolder() {
    std::lock_guard<std::mutex> guard(g_logLock);
    return g_logFolder;
}

int logSlot() {
    std::lock_guard<std::mutex> guard(g_logLock);
    return g_logSlot;
}
