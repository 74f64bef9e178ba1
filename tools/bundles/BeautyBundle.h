#pragma once
#include <string>

// Writes the beauty bundle: the skin chroma table and the retouching tuning.
int writeBeautyBundle(const std::string &outPath);
