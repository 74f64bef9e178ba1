#pragma once
#include <string>
#include <utility>
#include <vector>

// Writes a prop bundle from its manifest and the pictures it names (PNG with transparency,
// stored premultiplied). The result is loaded back through the library before it is kept, so
// a prop that the library would refuse fails the build instead.
int writePropBundle(const std::string &outPath, const std::string &manifestPath,
                    const std::vector<std::pair<std::string, std::string>> &images);
