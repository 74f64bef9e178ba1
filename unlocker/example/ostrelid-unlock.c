/*
 * Frees a file the way an installer does before replacing it: loads the unlocker library by name,
 * optionally installs a question hook, and calls KillRelatedProgress.
 *
 *   ostrelid-unlock [--library FILE] [--ask-here] PATH
 *
 * --ask-here answers each question on this terminal instead of a desktop dialog.
 * Exit status: 0 when the file is free to replace, 2 when the user refused, 1 on a usage error or
 * when the library cannot be loaded.
 */
#include "Ostrelid.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

typedef int (*KillFn)(const char *);
typedef int (*UnlockXpFn)(void);
typedef void (*SetHookFn)(OstrelidPromptHook, void *);

static int askOnTerminal(const char *question, const char *caption, void *context) {
    FILE *in = (FILE *)context;
    char answer[16];
    fprintf(stderr, "[%s] %s [OK/cancel] ", caption, question);
    fflush(stderr);
    if (!fgets(answer, sizeof answer, in))
        return OSTRELID_ANSWER_CANCEL;
    return (answer[0] == 'o' || answer[0] == 'O' || answer[0] == 'y' || answer[0] == 'Y')
               ? OSTRELID_ANSWER_OK
               : OSTRELID_ANSWER_CANCEL;
}

/* The library next to this program in a build or install tree: <prefix>/lib beside <prefix>/bin. */
static void *loadLibrary(const char *explicitPath) {
    if (explicitPath)
        return dlopen(explicitPath, RTLD_NOW | RTLD_LOCAL);
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        char *slash = strrchr(self, '/');
        if (slash) {
            *slash = '\0';
            char candidate[PATH_MAX + 32];
            snprintf(candidate, sizeof candidate, "%s/../lib/libOstrelid.so", self);
            void *library = dlopen(candidate, RTLD_NOW | RTLD_LOCAL);
            if (library)
                return library;
        }
    }
    /* An installed system: the name the library's package provides, then the development link. */
    void *installed = dlopen("libOstrelid.so.1", RTLD_NOW | RTLD_LOCAL);
    return installed ? installed : dlopen("libOstrelid.so", RTLD_NOW | RTLD_LOCAL);
}

int main(int argc, char **argv) {
    const char *libraryPath = NULL;
    const char *path = NULL;
    int askHere = 0;
    int usageError = 0;
    for (int i = 1; i < argc && !usageError; ++i) {
        if (strcmp(argv[i], "--library") == 0 && i + 1 < argc)
            libraryPath = argv[++i];
        else if (strcmp(argv[i], "--ask-here") == 0)
            askHere = 1;
        else if (!path && argv[i][0] != '-')
            path = argv[i];
        else
            usageError = 1;
    }
    if (!path || usageError) {
        fprintf(stderr, "usage: %s [--library FILE] [--ask-here] PATH\n", argv[0]);
        return 1;
    }

    void *library = loadLibrary(libraryPath);
    if (!library) {
        fprintf(stderr, "cannot load the unlocker library: %s\n", dlerror());
        return 1;
    }
    KillFn killRelated = (KillFn)dlsym(library, "KillRelatedProgress");
    UnlockXpFn unlockInXp = (UnlockXpFn)dlsym(library, "UnLockInXP");
    SetHookFn setHook = (SetHookFn)dlsym(library, "SetPromptHook");
    if (!killRelated || !unlockInXp || !setHook) {
        fprintf(stderr, "the unlocker library lacks an entry point\n");
        return 1;
    }
    if (askHere)
        setHook(askOnTerminal, stdin);

    const int result = killRelated(path);
    const int legacy = unlockInXp();
    printf("KillRelatedProgress: %d\nUnLockInXP: %d\n", result, legacy);
    return result == OSTRELID_REFUSED ? 2 : 0;
}
