#pragma once

#include <string>

// The test's private folder (VH_TEST_SCRATCH when run through CTest, else a new temporary one).
std::string scratchFolder();

// Writes `content` to a new file in the scratch folder and returns its path.
std::string makeScratchFile(const std::string &name, const std::string &content = "payload");

// A copy of the holder program under another file name, so each holder has a name of its own.
std::string holderCopy(const std::string &name);
