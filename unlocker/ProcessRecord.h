#pragma once

#include <cstdint>
#include <string>

namespace ostrelid {

// One process that holds the file, as seen when the list was taken. The start time tells this
// process apart from a later one that is given the same id after it ends.
struct ProcessRecord {
    unsigned long pid = 0;
    std::uint64_t startTime = 0;
    std::string appName; // UTF-8
};

} // namespace ostrelid
