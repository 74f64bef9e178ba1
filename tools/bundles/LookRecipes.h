#pragma once
#include <string>

// Writes the colour-look bundle: twelve looks as 33^3 tables, "nature" as the default.
int writeLooksBundle(const std::string &outPath);
