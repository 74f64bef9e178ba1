#pragma once
// Reading filter parameters that travel as text. Every reader takes a fallback that is returned
// when the value is missing or cannot be read, so a bad map never stops a filter.
#include "EffectManager.h"

#include <cstdint>
#include <string>
#include <vector>

namespace EM {

class ParamText {
public:
    // Whole decimal number, optional sign and surrounding blanks; clamped to [low, high].
    static int integer(const ParamMap &params, const char *key, int fallback, int low, int high);
    // "true" (any letter case) is true, anything else present is false.
    static bool flag(const ParamMap &params, const char *key, bool fallback);
    // 8 hex digits blue, green, red, alpha; 6 digits mean alpha FF. Packed as 0xBBGGRRAA.
    static std::uint32_t colour(const ParamMap &params, const char *key, std::uint32_t fallback);
    // The value, or the fallback when the key is absent.
    static std::string text(const ParamMap &params, const char *key, const std::string &fallback);
    // Comma-separated list; blanks around entries are dropped and empty entries skipped.
    static std::vector<std::string> list(const std::string &value);
    // Code points of UTF-8 text; malformed bytes are skipped.
    static std::u32string decodeUtf8(const std::string &text);
};

} // namespace EM
