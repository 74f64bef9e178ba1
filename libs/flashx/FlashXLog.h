#pragma once
// Log lines of the recorder library. They go to the handler the program installs, or to
// standard error while none is installed.
#include "libs/flashx/FlashX.h"

namespace flashx {

void setLogHandler(CODECLIB_LogHandler handler);

// printf-style; the line is cut at 1 KB and needs no line end.
void logLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Sends FFmpeg's own warnings and errors to the same place (informational chatter is dropped).
void forwardFfmpegLog();

} // namespace flashx
