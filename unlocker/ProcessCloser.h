#pragma once

#include "ProcessRecord.h"

namespace ostrelid {

// Milliseconds a program gets to close by itself before it is ended.
constexpr int kPoliteCloseMs = 100;

// Asks the process to close and ends it if it is still running kPoliteCloseMs later.
// Returns 1 when the process could be reached (it has then been asked and, if need be, ended),
// 0 when it could not: gone, its id taken by another process, or not ours to signal.
int closeOrTerminateProcess(const ProcessRecord &record);

} // namespace ostrelid
