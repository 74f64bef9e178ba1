#pragma once

#include "ProcessRecord.h"

#include <vector>

namespace ostrelid {

// Fills `holders` with every other process that holds the file at `path`, ordered by process id.
// Returns false when the list could not be taken; `holders` is then empty.
bool listHolders(const char *path, std::vector<ProcessRecord> &holders);

// True while the process with the record's id is still the one the record describes and has not
// ended.
bool isSameProcess(const ProcessRecord &record);

} // namespace ostrelid
