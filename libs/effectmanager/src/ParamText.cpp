/*
 * Turns the text values of a filter's parameter map into integers, flags, packed colours and
 * strings, splits comma lists and decodes UTF-8. The keyed readers look the key up first and hand
 * back the caller's fallback when it is absent; the integer, flag and colour readers then drop
 * surrounding blanks through one shared helper before parsing, while plain text is returned
 * untouched. No state is kept between calls.
 */
#include "ParamText.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace EM {

namespace {

// The casts matter: std::isspace is undefined for negative values, which bytes above 0x7F become
// where char is signed.
std::string trimmed(const std::string &value) {
    std::size_t begin = 0;
    std::size_t end = value.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(value[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(value[end - 1])))
        --end;
    return value.substr(begin, end - begin);
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

// Only a parsed number is clamped; the fallback comes back as given. With limits 1 to 120, "500"
// gives 120, while "12px" gives the fallback because text is left after the digits.
int ParamText::integer(const ParamMap &params, const char *key, int fallback, int low, int high) {
    auto found = params.find(key);
    if (found == params.end())
        return fallback;
    const std::string value = trimmed(found->second);
    if (value.empty())
        return fallback;
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would pass
    // for an overflow here.
    errno = 0;
    char *end = nullptr;
    const long long number = std::strtoll(value.c_str(), &end, 10);
    if (end == value.c_str() || *end != '\0')
        return fallback;
    if (errno == ERANGE)
        return number < 0 ? low : high;
    if (number < low)
        return low;
    if (number > high)
        return high;
    return static_cast<int>(number);
}

// A key that is present but blank gives false, not the fallback.
bool ParamText::flag(const ParamMap &params, const char *key, bool fallback) {
    auto found = params.find(key);
    if (found == params.end())
        return fallback;
    std::string value = trimmed(found->second);
    for (char &c : value)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value == "true";
}

std::uint32_t ParamText::colour(const ParamMap &params, const char *key, std::uint32_t fallback) {
    auto found = params.find(key);
    if (found == params.end())
        return fallback;
    std::string value = trimmed(found->second);
    if (value.size() > 1 && value[0] == '#')
        value.erase(0, 1);
    // "#102030" becomes "102030FF" and packs to 0x102030FF.
    if (value.size() == 6)
        value += "FF";
    if (value.size() != 8)
        return fallback;
    std::uint32_t packed = 0;
    for (char c : value) {
        const int digit = hexDigit(c);
        if (digit < 0)
            return fallback;
        packed = (packed << 4) | static_cast<std::uint32_t>(digit);
    }
    return packed;
}

std::string ParamText::text(const ParamMap &params, const char *key, const std::string &fallback) {
    auto found = params.find(key);
    return found == params.end() ? fallback : found->second;
}

std::vector<std::string> ParamText::list(const std::string &value) {
    std::vector<std::string> entries;
    std::size_t start = 0;
    // The last entry has no comma, so its end is set to the size and start moves one past it,
    // which ends the loop.
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string::npos)
            comma = value.size();
        std::string entry = trimmed(value.substr(start, comma - start));
        if (!entry.empty())
            entries.push_back(std::move(entry));
        start = comma + 1;
    }
    return entries;
}

// A bad sequence costs only its lead byte. Decoding resumes at the next byte, and stray
// continuation bytes match no lead pattern and are skipped one by one. C3 A9 gives 3 << 6 | 0x29,
// which is U+00E9.
std::u32string ParamText::decodeUtf8(const std::string &text) {
    std::u32string out;
    out.reserve(text.size());
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        int extra = 0;
        char32_t code = 0;
        // Smallest code point that needs this length; lower results are overlong forms, such as C0
        // 80 for zero, and are refused below.
        char32_t minimum = 0;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            code = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
            minimum = 0x10000;
        } else {
            ++i;
            continue;
        }
        if (i + extra >= size) {
            ++i;
            continue;
        }
        bool good = true;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80) {
                good = false;
                break;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (!good || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            ++i;
            continue;
        }
        out.push_back(code);
        i += extra + 1;
    }
    return out;
}

} // namespace EM
