/*
 * Ostrelid: frees a file for an installer by closing the programs that hold it open.
 *
 * The installer calls KillRelatedProgress with the full path of a file it is about to replace.
 * The library finds every process that holds the file and asks the user, one process at a time,
 * whether that program may be closed. A program the user lets go is first asked to close the way
 * its own close button would (its windows receive a close request; a program without windows gets
 * a termination request); a program still running 100 ms later is ended outright, without the
 * chance to save anything.
 *
 * Linux:   libOstrelid.so; a program that loads it at run time asks for libOstrelid.so.1 (its
 *          SONAME, the one name an installed system is sure to have; libOstrelid.so comes with the
 *          development files). Holders are found through /proc; windows are found on the X display
 *          named by DISPLAY (libX11 is loaded at run time, so the library also works without X);
 *          the polite request is WM_DELETE_WINDOW, or SIGTERM for a process without windows, and
 *          the final step is SIGKILL. Paths are byte strings (UTF-8 on a normal system).
 * Windows: Ostrelid.dll (32-bit). Holders come from the Restart Manager; the polite request is
 *          WM_CLOSE and the final step TerminateProcess. Paths are in the system ANSI code page.
 *          Every export uses the __cdecl convention and is exported by its plain name.
 *
 * All calls block the calling thread while a question is open and during each 100 ms wait.
 */
#ifndef OSTRELID_H
#define OSTRELID_H

#ifdef _WIN32
#define OSTRELID_CALL __cdecl
#ifdef OSTRELID_BUILD
#define OSTRELID_API __declspec(dllexport)
#else
#define OSTRELID_API __declspec(dllimport)
#endif
#else
#define OSTRELID_CALL
#define OSTRELID_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result of KillRelatedProgress when the user refused to close one of the programs. */
#define OSTRELID_REFUSED 2

/* Answers a prompt hook gives. Any value other than OSTRELID_ANSWER_OK counts as a refusal. */
#define OSTRELID_ANSWER_OK 1
#define OSTRELID_ANSWER_CANCEL 0

/*
 * Asks the user whether one program may be closed.
 *   question  UTF-8 text naming the program, for example
 *             "程序editor正在使用Vantorelle直播伴侣，必须关闭才能继续安装，是否关闭程序？";
 *             it is never shortened, however long the program's name is.
 *   caption   UTF-8 window caption, always "SetUp".
 *   context   the pointer given to SetPromptHook, untouched.
 * Offer the choices OK and Cancel and return OSTRELID_ANSWER_OK only when the user chose OK.
 * The hook runs on the thread that called KillRelatedProgress and must not call
 * KillRelatedProgress itself.
 */
typedef int(OSTRELID_CALL *OstrelidPromptHook)(const char *question, const char *caption,
                                               void *context);

/*
 * Closes, after asking the user, every program that holds the file at path.
 * Programs are handled in a fixed order (ascending process id). For each one the user is asked;
 * OK closes it, anything else stops at once and leaves it and all later programs running.
 * A program whose process id has meanwhile been taken by another program is skipped without a
 * question, as is one that has already ended. A program the caller is not allowed to signal, and
 * the calling process itself, are never touched.
 * Returns OSTRELID_REFUSED (2) when the user refused, otherwise 0: also for a NULL or empty path,
 * a file nobody holds, or a failure while looking for holders.
 */
OSTRELID_API int OSTRELID_CALL KillRelatedProgress(const char *path);

/* Kept for installers written against older systems: does nothing and returns 0. */
OSTRELID_API int OSTRELID_CALL UnLockInXP(void);

/*
 * Chooses how the user is asked. With a hook set, every question goes to it. With NULL (the
 * initial state) the library asks through the desktop: a MessageBox on Windows; on Linux a zenity
 * or kdialog question when a display is available. When no such dialog can be shown the answer is
 * "not OK", so an unattended call never closes anything.
 * The hook stays in effect until it is replaced; the setting applies to the whole process.
 */
OSTRELID_API void OSTRELID_CALL SetPromptHook(OstrelidPromptHook hook, void *context);

#ifdef __cplusplus
}
#endif

#endif /* OSTRELID_H */
