/*
 * Asks the Windows Restart Manager which processes hold a file and returns them as records sorted
 * by process id. Each record pairs the id with the creation time, and isSameProcess later compares
 * that pair with whatever process the id names by then. Both functions pass their times through
 * ticks(), which keeps the two values comparable.
 */
#include "HolderList.h"

#include "WideText_windows.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <restartmanager.h>

namespace ostrelid {

namespace {

// Widening before the shift matters, since shifting a 32-bit value by 32 is undefined. A high half
// of 1 and a low half of 5 give 4294967301.
std::uint64_t ticks(const FILETIME &time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Sessions are a limited system-wide resource, so each call's session is ended when it is done.
class RestartSession {
public:
    RestartSession() {
        WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
        open_ = RmStartSession(&handle_, 0, key) == ERROR_SUCCESS;
    }
    ~RestartSession() {
        if (open_)
            RmEndSession(handle_);
    }
    RestartSession(const RestartSession &) = delete;
    RestartSession &operator=(const RestartSession &) = delete;

    bool isOpen() const { return open_; }
    DWORD handle() const { return handle_; }

private:
    DWORD handle_ = 0;
    bool open_ = false;
};

} // namespace

// True with an empty list means that no other process holds the file; false means the lookup
// failed, and the list is then empty too.
bool listHolders(const char *path, std::vector<ProcessRecord> &holders) {
    holders.clear();
    const std::wstring widePath = toWide(path, CP_ACP);
    if (widePath.empty())
        return false;
    RestartSession session;
    if (!session.isOpen())
        return false;
    LPCWSTR files[] = {widePath.c_str()};
    if (RmRegisterResources(session.handle(), 1, files, 0, nullptr, 0, nullptr) != ERROR_SUCCESS)
        return false;

    UINT needed = 0;
    UINT count = 0;
    DWORD reasons = 0;
    // With no room offered, ERROR_MORE_DATA is the normal answer for a held file, and `needed`
    // then tells how many entries to allocate.
    DWORD result = RmGetList(session.handle(), &needed, &count, nullptr, &reasons);
    if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA)
        return false;
    std::vector<RM_PROCESS_INFO> infos;
    // The list may grow between asking its size and reading it; a few tries settle it.
    for (int attempt = 0; attempt < 3 && needed > 0; ++attempt) {
        infos.resize(needed);
        // `count` carries the array's capacity into the call and the number of entries filled in
        // back out, so it must be reset on each try.
        count = needed;
        result = RmGetList(session.handle(), &needed, &count, infos.data(), &reasons);
        if (result != ERROR_MORE_DATA)
            break;
    }
    if (needed == 0)
        return true;
    // A list that still did not fit after the third try fails here, so no partial list is
    // returned.
    if (result != ERROR_SUCCESS)
        return false;

    const DWORD self = GetCurrentProcessId();
    for (UINT i = 0; i < count; ++i) {
        if (infos[i].Process.dwProcessId == self)
            continue;
        ProcessRecord record;
        record.pid = infos[i].Process.dwProcessId;
        record.startTime = ticks(infos[i].Process.ProcessStartTime);
        record.appName = toUtf8(infos[i].strAppName);
        holders.push_back(std::move(record));
    }
    std::sort(holders.begin(), holders.end(),
              [](const ProcessRecord &a, const ProcessRecord &b) { return a.pid < b.pid; });
    return true;
}

bool isSameProcess(const ProcessRecord &record) {
    HANDLE process =
        OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(record.pid));
    if (!process)
        return false;
    FILETIME created{}, exited{}, kernel{}, user{};
    // An ended process can still be opened while someone keeps a handle to it, so a matching
    // creation time alone does not show that it is running.
    const bool same = GetProcessTimes(process, &created, &exited, &kernel, &user) &&
                      ticks(created) == record.startTime && ticks(exited) == 0;
    CloseHandle(process);
    return same;
}

} // namespace ostrelid
