#pragma once
// What one recording is asked to do, read from an FFmpeg-style argument vector.
#include <cstdint>
#include <string>

namespace flashx {

// The name under which the program's own picture feed appears as a capture device.
extern const char *const kFeedDeviceName;

enum class VideoSync {
    Auto,        // -vsync -1: constant rate for MP4, as the FFmpeg program chooses
    Passthrough, // -vsync 0
    Constant,    // -vsync 1: missed frame times are filled by repeating the last picture
    Variable,    // -vsync 2: missed frame times are skipped
};

struct RecordOptions {
    std::string videoDevice;
    std::string audioDevice; // empty: record a silent track
    VideoSync videoSync = VideoSync::Auto;
    int audioSync = 0; // -async: 0 and 1 align the start only; N > 1 also corrects N samples/s

    std::string videoCodec = "libx264";
    std::string videoProfile;
    std::string x264Options;
    int frameRateNum = 20; // the feed is written at most 20 times per second
    int frameRateDen = 1;
    std::int64_t videoBitRate = 0; // 0: the encoder's default rate control
    int width = 0;                 // 0: the size of the feed's picture at the start
    int height = 0;

    std::string audioCodec = "aac";
    std::string requestedAudioCodec; // what the vector asked for, when it had to be substituted
    int audioChannels = 2;
    int audioRate = 44100;
    std::int64_t audioBitRate = 0;

    bool overwrite = false;
    std::string outputPath;
};

// Fills `options` from the vector. Returns 0, or -1 with a one-line reason in `error`; nothing
// unknown or malformed is guessed at.
int parseRecordOptions(int argc, const char *const *argv, RecordOptions &options,
                       std::string &error);

} // namespace flashx
