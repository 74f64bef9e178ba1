#pragma once
// FFmpeg's text for one of its error codes.
#include <string>

extern "C" {
#include <libavutil/error.h>
}

namespace flashx {

inline std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace flashx
