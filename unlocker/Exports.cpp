#include "Ostrelid.h"

#include "ClosePrompt.h"
#include "HolderList.h"
#include "ProcessCloser.h"

#include <vector>

using namespace ostrelid;

namespace {

int killRelatedProgress(const char *path) {
    if (!path || !*path)
        return 0;
    std::vector<ProcessRecord> holders;
    if (!listHolders(path, holders))
        return 0;
    for (const ProcessRecord &holder : holders) {
        // Ended since the list was taken, or its id now belongs to another program: not ours.
        if (!isSameProcess(holder))
            continue;
        if (!askToClose(buildQuestion(holder.appName)))
            return OSTRELID_REFUSED;
        closeOrTerminateProcess(holder);
    }
    return 0;
}

} // namespace

extern "C" {

OSTRELID_API int OSTRELID_CALL KillRelatedProgress(const char *path) {
    try {
        return killRelatedProgress(path);
    } catch (...) {
        return 0; // out of memory while listing: the caller learns as little as from any failure
    }
}

OSTRELID_API int OSTRELID_CALL UnLockInXP(void) {
    return 0;
}

OSTRELID_API void OSTRELID_CALL SetPromptHook(OstrelidPromptHook hook, void *context) {
    setPromptHook(hook, context);
}

} // extern "C"
