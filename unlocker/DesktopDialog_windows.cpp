/*
 * Shows a system message box without an owner window; Cancel, closing it and a failure to show it
 * all return false.
 */
#include "DesktopDialog.h"

#include "WideText_windows.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace ostrelid {

bool askWithDesktopDialog(const std::string &question, const char *caption) {
    const std::wstring text = toWide(question.c_str(), CP_UTF8);
    const std::wstring title = toWide(caption, CP_UTF8);
    return MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OKCANCEL) == IDOK;
}

} // namespace ostrelid
