#pragma once

#include <string>

namespace ostrelid {

// Text in a Windows code page (CP_ACP for paths, CP_UTF8 for our own texts) as UTF-16.
std::wstring toWide(const char *text, unsigned int codePage);

std::string toUtf8(const wchar_t *text);

} // namespace ostrelid
