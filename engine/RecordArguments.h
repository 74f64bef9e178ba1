#pragma once
// The argument vector the program hands the recorder library: the feed as the video device, the
// microphone as the audio device, H.264 main and AAC into MP4. Header-only, so the recorder
// library's tests and tools record with exactly the program's arguments.
#include <array>
#include <string>
#include <vector>

namespace record {

constexpr int kArgumentCount = 32;
using Arguments = std::array<std::string, kArgumentCount>;

// The virtual camera's device name as the recorder's input names it.
constexpr const char kVideoInputPrefix[] = "video=Vantorelle直播伴侣:audio=";

// `inputSpec` is kVideoInputPrefix followed by the microphone's name (may be empty).
inline Arguments buildArguments(const std::string &inputSpec, const std::string &outputPath) {
    return {"-f",
            "dshow",
            "-i",
            inputSpec,
            "-vsync",
            "2",
            "-async",
            "1",
            "-acodec",
            "libaacplus",
            "-ac",
            "2",
            "-ar",
            "44100",
            "-ab",
            "32k",
            "-vcodec",
            "libx264",
            "-profile",
            "main",
            "-x264opts",
            "ref=3:b-adapt=1:b-pyramid=strict:bframes=3:no-8x8dct=1:analyse=all:subq=7:me=umh:"
            "trellis=1:min-keyint=25:keyint=250:vbv-bufsize=2000:vbv-maxrate=2000",
            "-r",
            "15",
            "-b",
            "800k",
            "-s",
            "640x480",
            "-f",
            "mp4",
            "-y",
            outputPath};
}

// The same vector as a list, for callers that edit it.
inline std::vector<std::string> programArguments(const std::string &microphone,
                                                 const std::string &outputPath) {
    const Arguments arguments = buildArguments(kVideoInputPrefix + microphone, outputPath);
    return std::vector<std::string>(arguments.begin(), arguments.end());
}

// C-string views of `arguments` for the library's argv; valid while `arguments` lives.
inline std::vector<const char *> argumentPointers(const std::vector<std::string> &arguments) {
    std::vector<const char *> pointers;
    pointers.reserve(arguments.size());
    for (const std::string &argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    return pointers;
}

} // namespace record
