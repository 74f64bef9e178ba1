#pragma once
#include <string>

// Writes the tracker bundle from dlib's 68-point landmark model file and dlib's built-in
// frontal face detector. Returns 0 on success; prints the reason and returns 1 otherwise.
int writeTrackerBundle(const std::string &modelPath, const std::string &outPath);
