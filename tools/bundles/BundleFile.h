#pragma once
#include "Bundle.h"

#include <string>
#include <vector>

// Builds the bundle and writes it atomically (temporary file, then rename), so an interrupted
// build never leaves a half-written bundle behind. Returns 0, or 1 after printing the reason.
int writeBundleFile(const nama::BundleWriter &writer, const std::string &path);

// Whole file into `bytes`; false when it cannot be read.
bool readWholeFile(const std::string &path, std::vector<unsigned char> &bytes);
