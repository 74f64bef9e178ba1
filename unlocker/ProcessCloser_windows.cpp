#include "ProcessCloser.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace ostrelid {

namespace {

// Every top-level window of the process gets the request its own close button would send.
BOOL CALLBACK postCloseToWindows(HWND window, LPARAM parameter) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == *reinterpret_cast<const DWORD *>(parameter))
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

std::uint64_t ticks(const FILETIME &time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

} // namespace

int closeOrTerminateProcess(const ProcessRecord &record) {
    DWORD pid = static_cast<DWORD>(record.pid);
    HANDLE process = OpenProcess(
        SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return 0;
    // The handle pins one process; its creation time tells whether it is still the one asked
    // about or a later program that was given the same id.
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user) ||
        ticks(created) != record.startTime) {
        CloseHandle(process);
        return 0;
    }
    EnumWindows(postCloseToWindows, reinterpret_cast<LPARAM>(&pid));
    if (WaitForSingleObject(process, kPoliteCloseMs) != WAIT_OBJECT_0)
        TerminateProcess(process, 0);
    CloseHandle(process);
    return 1;
}

} // namespace ostrelid
