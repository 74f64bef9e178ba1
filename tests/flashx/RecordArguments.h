/*
 * Builds the option list of a recording as strings and turns such a list into the C string
 * pointers an argv-style parser takes. Only the audio device and the output path vary.
 */
#pragma once
// The argument vector the program hands the recorder, for recordings made by tests and tools.
#include <string>
#include <vector>

inline std::vector<std::string> programRecordArguments(const std::string &audio,
                                                       const std::string &output) {
    // Position matters: the first -f describes the input because it stands before -i, the second
    // describes the output, and the output path comes last.
    return {"-f",
            "dshow",
            "-i",
            "video=Vantorelle直播伴侣:audio=" + audio,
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
            output};
}

// The pointers borrow from the strings, so the vector passed in must outlive them unchanged. No
// null pointer ends the list; take the count from size().
inline std::vector<const char *> argumentPointers(const std::vector<std::string> &arguments) {
    std::vector<const char *> pointers;
    for (const std::string &argument : arguments) {
        pointers.push_back(argument.c_str());
    }
    return pointers;
}
