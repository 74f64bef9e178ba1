/*
 * Converts NUL-terminated text to and from UTF-16 in two passes: the first call measures, the
 * second fills a string of that size. Empty text and a failed measurement both give an empty
 * string, so callers cannot tell them apart.
 */
#include "WideText_windows.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace ostrelid {

std::wstring toWide(const char *text, unsigned int codePage) {
    // Length -1 includes the terminator in the count: "abc" measures 4, empty text 1.
    const int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (length <= 0)
        return std::wstring();
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, &wide[0], length);
    wide.resize(static_cast<std::size_t>(length - 1)); // drop the terminator counted above
    return wide;
}

std::string toUtf8(const wchar_t *text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::string();
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], length, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(length - 1));
    return narrow;
}

} // namespace ostrelid
