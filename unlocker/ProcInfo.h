#pragma once

#include <cstdint>
#include <string>

namespace ostrelid {

// Start time of a process in clock ticks since boot; false when the process is gone or unreadable.
bool readStartTime(unsigned long pid, std::uint64_t &startTime);

// True when the process has ended and only waits to be collected by its parent.
bool isZombie(unsigned long pid);

// The name a user knows the program by: the file name of its executable, else its command name.
std::string readAppName(unsigned long pid);

} // namespace ostrelid
