#pragma once
// Diagnostic trace: one timestamped line per milestone, in one of five files that rotate with
// every program start. Safe to call from any thread.
#include <string>

// Chooses this run's file slot (1..5) and creates the log folder. Call once, before writeLog.
void initLog();

// Appends one entry. Silently skipped before initLog or when the file cannot be written.
void writeLog(const char *message);
inline void writeLog(const std::string &message) {
    writeLog(message.c_str());
}

// The folder and slot chosen by initLog (empty and 0 before).
std::string logFolder();
int logSlot();
