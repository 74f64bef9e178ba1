#pragma once
// INI profile functions with the classic Windows semantics: section and key names match without
// regard to case, a write replaces a value in place or appends the key at the end of its
// section (or a new section at the end of the file), and every write replaces the file
// atomically (temporary file, then rename), so a failed write leaves the previous file whole.
#include <string>

namespace platform {

constexpr std::size_t kProfileReadLimit = 259;

// Value of the key, at most 259 bytes (cut at a UTF-8 character boundary); "" when absent.
std::string getProfileString(const std::string &file, const std::string &section,
                             const std::string &key);

// Returns false when the file could not be written; the previous file is then unchanged.
bool writeProfileString(const std::string &file, const std::string &section, const std::string &key,
                        const std::string &value);

// Writes several keys of one section in one atomic replacement.
struct ProfileEntry {
    std::string section;
    std::string key;
    std::string value;
};
bool writeProfileEntries(const std::string &file, const ProfileEntry *entries, std::size_t count);

// "%f" of a single-precision value widened to double: 640 -> "640.000000", 1.14 -> "1.140000".
std::string formatProfileNumber(float value);

// atol / atof semantics: leading blanks, optional sign, digits up to the first non-digit.
long profileAtol(const std::string &text);
double profileAtof(const std::string &text);

} // namespace platform
