/*
 * Formats log text into fixed 1 KB stack buffers and passes each finished line to one sink, the
 * handler in the atomic pointer or standard error. The library's own lines and FFmpeg's callback
 * both end in emit(), so a single installed handler receives both.
 */
#include "libs/flashx/FlashXLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace flashx {
namespace {

std::atomic<CODECLIB_LogHandler> g_handler{nullptr};

void emit(const char *line) {
    // Loaded once, so the pointer tested is the pointer called even if setLogHandler() swaps it in
    // between.
    CODECLIB_LogHandler handler = g_handler.load();
    if (handler) {
        handler(line);
    } else {
        std::fprintf(stderr, "FlashX: %s\n", line);
    }
}

void ffmpegLogCallback(void *avcl, int level, const char *format, va_list args) {
    if (level > AV_LOG_WARNING) {
        return;
    }
    // FFmpeg may print one line in several calls; a line without its end is still worth a line.
    char line[1024];
    int prefix = 0;
    if (avcl) {
        const AVClass *cls = *static_cast<const AVClass *const *>(avcl);
        if (cls) {
            prefix = std::snprintf(line, sizeof line, "[%s] ", cls->item_name(avcl));
            // A prefix that failed or did not fit is dropped, which keeps the size left for the
            // message positive.
            if (prefix < 0 || prefix >= static_cast<int>(sizeof line)) {
                prefix = 0;
            }
        }
    }
    std::vsnprintf(line + prefix, sizeof line - prefix, format, args);
    std::size_t length = std::strlen(line);
    while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) {
        line[--length] = '\0';
    }
    // Text made of nothing but line ends leaves just the prefix and is not sent on.
    if (length > static_cast<std::size_t>(prefix)) {
        emit(line);
    }
}

} // namespace

void setLogHandler(CODECLIB_LogHandler handler) {
    g_handler.store(handler);
}

void logLine(const char *format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    emit(line);
}

void forwardFfmpegLog() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(ffmpegLogCallback); });
}

} // namespace flashx
