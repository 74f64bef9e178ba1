#pragma once
// C interface of the recorder library. The program loads the library by name at run time and
// resolves these entry points, so the names and signatures below must not change.
#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define FLASHX_EXPORT __attribute__((visibility("default")))
#else
#define FLASHX_EXPORT
#endif

// Called once a recording really runs (its first picture is in the encoder), on the thread that
// runs CODECLIB_ExecN. The first argument is the handle of that recording, the second the user
// pointer given to CODECLIB_Startup. The result is ignored.
typedef int (*CODECLIB_Callback)(int handle, void *user);

// Receives every line the library logs, without a line end. Called from recording threads.
typedef void (*CODECLIB_LogHandler)(const char *line);

// Remembers the user pointer handed to every callback. Returns 0.
FLASHX_EXPORT int CODECLIB_Startup(void *user);

// Asks every recording that is still running to end. Returns 0.
FLASHX_EXPORT int CODECLIB_Destroy(void);

// A fresh handle (> 0) for one recording, or a negative value when none can be made.
FLASHX_EXPORT int CODECLIB_CreateCodecN(void);

// Runs the recording described by an FFmpeg-style argument vector (no program name first) and
// returns when it has ended: 0 when the file was finished, negative when the arguments were
// refused or the recording failed; -ENOSPC, -EDQUOT or -EFBIG when it failed because the file
// could not grow (disk full, quota, size limit). Blocks the calling thread for the whole
// recording.
FLASHX_EXPORT int CODECLIB_ExecN(int handle, int argc, const char *const *argv,
                                 CODECLIB_Callback callback);

// Ends the recording running under the handle; callable from any thread. A handle that is not
// running yet is retired, so a later CODECLIB_ExecN with it returns at once. 0, or negative for
// an unknown handle.
FLASHX_EXPORT int CODECLIB_CloseCodecN(int handle);

// Optional: sends the library's log lines to the handler instead of standard error (null
// restores standard error).
FLASHX_EXPORT void CODECLIB_SetLogHandler(CODECLIB_LogHandler handler);

#ifdef __cplusplus
}
#endif
