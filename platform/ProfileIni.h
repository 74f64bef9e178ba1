#pragma once
// INI profile functions with the classic Windows semantics: section and key names match without
// regard to case, a write replaces a value in place or appends the key at the end of its
// section (or a new section at the end of the file), and every write replaces the file
// atomically (temporary file, then rename), so a failed write leaves the previous file whole.
//
// What users do to the file by hand is met as follows: a UTF-8 byte-order mark is skipped (and
// not written back); a file that exists but cannot be read is never replaced; a symbolic link
// is written through, so the link stays and its target gets the new text; a value longer than
// a read returns is kept whole when the program writes back exactly what it read.
#include "platform/TranslationMark.h"

#include <cstddef>
#include <string>

namespace platform {

constexpr std::size_t kProfileReadLimit = 259;

// Value of the key, at most 259 bytes (cut at a UTF-8 character boundary); "" when absent.
std::string getProfileString(const std::string &file, const std::string &section,
                             const std::string &key);
// The same, telling an absent key (false) from an empty value.
bool findProfileString(const std::string &file, const std::string &section, const std::string &key,
                       std::string &value);

// Whether the file is there and can be read. `reason` says why not, for the user.
enum class ProfileAccess { Missing, Readable, Unreadable };
ProfileAccess profileAccess(const std::string &file, std::string &reason);

// For a file found unreadable at start: every later write to it is refused for the rest of the
// run, even once it became readable, so what the user keeps in it is not replaced by the
// defaults the program ran on. profileReadOnlyReason is empty for a file that is not protected.
void protectProfile(const std::string &file, const std::string &reason);
std::string profileReadOnlyReason(const std::string &file);
// What the user reads about a protected file, once per run: that it could not be read, that
// the run uses the defaults and that the file is left as it is. Empty when it is not protected.
std::string profileUnreadableNotice(const std::string &file);
// Its template (platform::fillTemplate): %1 why the file could not be read, %2 the file.
constexpr const char *kProfileUnreadableText = QT_TRANSLATE_NOOP(
    "EngineMessage",
    "设置文件无法读取（%1），本次运行使用默认设置，所做的更改不会保存，原文件保持不变：%2");

// Temporary files an interrupted save left beside the file (".config.ini.vh-unsaved-Ab3xYz", see
// platform/AtomicFile.h), of this user's only; nothing else beside it is touched. Called at start,
// before anything writes. Returns how many were removed.
int removeStaleProfileTemporaries(const std::string &file);

// Returns false when the file could not be written (or is protected, or exists but cannot be
// read); the previous file is then unchanged.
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
// profileAtol saturates at the ends of long instead of overflowing.
long profileAtol(const std::string &text);
double profileAtof(const std::string &text);

// A number read from the file as an int, without the undefined behaviour of a plain cast:
// NaN and infinities give `fallback`, anything else is cut toward zero and clamped to the
// range of int. Use it wherever a float or double from settings becomes an int.
int profileNumberToInt(double value, int fallback);
// An integer key's text as an int: atol semantics, clamped to the range of int.
int profileTextToInt(const std::string &text);

} // namespace platform
