/*
 * Turns an FFmpeg-style argument vector into RecordOptions in one pass from left to right. A table
 * maps each spelling to a key and tells whether a value follows; the switch in
 * parseRecordOptions() then has the value checked and stored. Position matters: -i divides the
 * input side from the output side, and the output path must be the last argument. The first
 * problem ends the pass with a message. Encoders are looked up by name here, but not opened.
 */
#include "libs/flashx/RecordOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/eval.h>
#include <libavutil/parseutils.h>
}

namespace flashx {

// parseDeviceNames() accepts this video device name and no other, compared byte for byte.
const char *const kFeedDeviceName = "Vantorelle直播伴侣";

namespace {

enum class Kind { Global, Input, Output };

enum class Key {
    Overwrite,
    NoOverwrite,
    VideoSync,
    AudioSync,
    Format,
    Input,
    VideoCodec,
    AudioCodec,
    Profile,
    X264Options,
    FrameRate,
    VideoBitRate,
    Size,
    AudioChannels,
    AudioRate,
    AudioBitRate,
};

// Several spellings may share a key, so the parser's switch needs one case per setting, not per
// spelling.
struct OptionInfo {
    const char *name;
    Key key;
    bool takesValue;
};

// FFmpeg's spellings, including the stream-specifier forms of the same settings.
const OptionInfo kOptions[] = {
    {"-y", Key::Overwrite, false},
    {"-n", Key::NoOverwrite, false},
    {"-vsync", Key::VideoSync, true},
    {"-async", Key::AudioSync, true},
    {"-f", Key::Format, true},
    {"-i", Key::Input, true},
    {"-vcodec", Key::VideoCodec, true},
    {"-c:v", Key::VideoCodec, true},
    {"-codec:v", Key::VideoCodec, true},
    {"-acodec", Key::AudioCodec, true},
    {"-c:a", Key::AudioCodec, true},
    {"-codec:a", Key::AudioCodec, true},
    {"-profile", Key::Profile, true},
    {"-profile:v", Key::Profile, true},
    {"-x264opts", Key::X264Options, true},
    {"-r", Key::FrameRate, true},
    {"-b", Key::VideoBitRate, true},
    {"-b:v", Key::VideoBitRate, true},
    {"-s", Key::Size, true},
    {"-ac", Key::AudioChannels, true},
    {"-ar", Key::AudioRate, true},
    {"-ab", Key::AudioBitRate, true},
    {"-b:a", Key::AudioBitRate, true},
};

// Matches the whole argument, without abbreviations; null means the option is unknown and makes
// the parser fail.
const OptionInfo *findOption(const char *name) {
    for (const OptionInfo &info : kOptions) {
        if (std::strcmp(info.name, name) == 0) {
            return &info;
        }
    }
    return nullptr;
}

bool parseInt(const char *text, long low, long high, int &out) {
    // strtol() reads an empty text as 0 and stops at its end, which would pass as a valid number
    // wherever 0 is in range, as for -async.
    if (!*text) {
        return false;
    }
    errno = 0;
    char *end = nullptr;
    long value = std::strtol(text, &end, 10);
    // Text left over ("12k"), a value too large for long and a value outside low to high all fail,
    // and `out` keeps its old value. The limits must fit an int for the cast below.
    if (errno != 0 || *end != '\0' || value < low || value > high) {
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// "800k", "32k", "1.5M", "2000000" as the FFmpeg program reads them (SI prefixes).
bool parseBitRate(const char *text, std::int64_t &out) {
    if (!*text) {
        return false;
    }
    char *end = nullptr;
    double value = av_strtod(text, &end);
    // "800k" gives 800000 and "1.5M" gives 1500000, while a bare "800" is below the minimum and
    // refused. NaN needs the separate test because both range comparisons are false for it.
    if (*end != '\0' || !std::isfinite(value) || value < 1000.0 || value > 1e9) {
        return false;
    }
    out = static_cast<std::int64_t>(value);
    return true;
}

bool parseVideoSync(const char *text, VideoSync &out) {
    struct Name {
        const char *text;
        VideoSync mode;
    };
    static const Name names[] = {
        {"-1", VideoSync::Auto},       {"auto", VideoSync::Auto},
        {"0", VideoSync::Passthrough}, {"passthrough", VideoSync::Passthrough},
        {"1", VideoSync::Constant},    {"cfr", VideoSync::Constant},
        {"2", VideoSync::Variable},    {"vfr", VideoSync::Variable},
    };
    // Numbers and words are compared as text, so "1" matches but "01" does not; `out` is written
    // only on a match.
    for (const Name &name : names) {
        if (std::strcmp(name.text, text) == 0) {
            out = name.mode;
            return true;
        }
    }
    return false;
}

// x264's "key=value:key=value" list; a bare key means "key=1".
bool validX264Options(const std::string &text) {
    if (text.empty()) {
        return false;
    }
    std::size_t start = 0;
    // With <= a trailing colon is still seen: in "a=1:" the next start is 4, the size of the text,
    // and the empty item there is refused. Without that colon, start ends one past the size and
    // the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find(':', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string item = text.substr(start, end - start);
        std::size_t equals = item.find('=');
        // Refuses an empty item, "=1" and "key="; lets "key" and "key=a=b" through, as only the
        // first equals sign counts.
        if (item.empty() || equals == 0 ||
            (equals != std::string::npos && equals + 1 == item.size())) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// "video=NAME:audio=NAME" (either part first, audio optional). A microphone name may itself
// hold a colon, so the split is at ":audio=" / ":video=", not at the first colon.
bool parseDeviceNames(const std::string &input, RecordOptions &options, std::string &error) {
    const std::string video = "video=";
    const std::string audio = "audio=";
    std::string videoName;
    std::string audioName;
    bool haveVideo = false;
    if (input.compare(0, video.size(), video) == 0) {
        // "video=Cam:audio=Mic: USB" splits at ":audio=" into "Cam" and "Mic: USB"; the later
        // colon stays in the name.
        std::size_t split = input.find(":" + audio, video.size());
        haveVideo = true;
        if (split == std::string::npos) {
            videoName = input.substr(video.size());
        } else {
            videoName = input.substr(video.size(), split - video.size());
            audioName = input.substr(split + 1 + audio.size());
        }
    } else if (input.compare(0, audio.size(), audio) == 0) {
        std::size_t split = input.find(":" + video, audio.size());
        // Without ":video=" the flag stays false, and the check below reports that no video device
        // was named.
        if (split != std::string::npos) {
            haveVideo = true;
            audioName = input.substr(audio.size(), split - audio.size());
            videoName = input.substr(split + 1 + video.size());
        }
    } else {
        error = "input '" + input + "' is not of the form video=NAME:audio=NAME";
        return false;
    }
    if (!haveVideo) {
        error = "input '" + input + "' names no video device";
        return false;
    }
    if (videoName != kFeedDeviceName) {
        error =
            "video device '" + videoName + "' not found; the only one is '" + kFeedDeviceName + "'";
        return false;
    }
    // Reached after every check, so refused input leaves both device names as they were.
    options.videoDevice = videoName;
    options.audioDevice = audioName;
    return true;
}

bool setCodec(const char *name, AVMediaType type, std::string &out, std::string &error) {
    const AVCodec *codec = avcodec_find_encoder_by_name(name);
    // The type test catches an encoder given to the wrong option, such as "aac" after -vcodec.
    // Whether the encoder accepts its settings shows only when Recording opens it.
    if (!codec || codec->type != type) {
        error = std::string("no ") + (type == AVMEDIA_TYPE_VIDEO ? "video" : "audio") +
                " encoder named '" + name + "'";
        return false;
    }
    out = name;
    return true;
}

} // namespace

int parseRecordOptions(int argc, const char *const *argv, RecordOptions &options,
                       std::string &error) {
    // Starts from the defaults so that nothing from an earlier vector remains. After a failure the
    // struct may be partly filled and should not be used.
    options = RecordOptions();
    if (argc <= 0 || !argv) {
        error = "no arguments";
        return -1;
    }
    bool haveInput = false;
    bool haveOutput = false;
    bool haveOutputFormat = false;
    for (int i = 0; i < argc; ++i) {
        const char *arg = argv[i];
        if (!arg) {
            error = "argument " + std::to_string(i + 1) + " is missing";
            return -1;
        }
        // Catches a second output path as well as a late option.
        if (haveOutput) {
            error = std::string("'") + arg + "' follows the output file; options go before it";
            return -1;
        }
        // An empty argument or a lone "-" counts as an output path rather than an option, so that
        // it gets the message below instead of "unknown option".
        if (arg[0] != '-' || arg[1] == '\0') {
            if (!haveInput) {
                error = std::string("'") + arg + "' comes before any input (-i)";
                return -1;
            }
            if (arg[0] == '\0' || std::strcmp(arg, "-") == 0) {
                error = "the output must be a file";
                return -1;
            }
            options.outputPath = arg;
            haveOutput = true;
            continue;
        }
        const OptionInfo *info = findOption(arg);
        if (!info) {
            error = std::string("unknown option '") + arg + "'";
            return -1;
        }
        const char *value = nullptr;
        if (info->takesValue) {
            // The next argument is taken as the value whatever it looks like. That is what lets
            // "-vsync -1" work, but it also means "-i -y" reads "-y" as the device.
            if (i + 1 >= argc || !argv[i + 1]) {
                error = std::string("option '") + arg + "' needs a value";
                return -1;
            }
            value = argv[++i];
        }
        // Sets the message and yields -1, so a case can end with `return bad(...)`. It prints
        // `value`, so it may be used only for options that take one.
        auto bad = [&](const char *what) {
            error = std::string("invalid value '") + value + "' for " + arg + ": " + what;
            return -1;
        };
        // The overwrite and sync options are accepted on either side of -i, and -f and -i check
        // their own position below. The remaining keys describe the output and need the input
        // first.
        bool outputSide = info->key != Key::Overwrite && info->key != Key::NoOverwrite &&
                          info->key != Key::VideoSync && info->key != Key::AudioSync &&
                          info->key != Key::Format && info->key != Key::Input;
        if (outputSide && !haveInput) {
            error = std::string("option '") + arg +
                    "' would apply to the input device; output options go after -i";
            return -1;
        }
        switch (info->key) {
        case Key::Overwrite:
            options.overwrite = true;
            break;
        case Key::NoOverwrite:
            options.overwrite = false;
            break;
        case Key::VideoSync:
            if (!parseVideoSync(value, options.videoSync)) {
                return bad("expected -1, 0, 1, 2, auto, passthrough, cfr or vfr");
            }
            break;
        case Key::AudioSync:
            if (!parseInt(value, 0, 1000000, options.audioSync)) {
                return bad("expected a whole number of samples per second");
            }
            break;
        case Key::Format:
            // The same option means the input format before -i and the output format after it.
            if (!haveInput) {
                if (std::strcmp(value, "dshow") != 0) {
                    return bad("the only input format is dshow");
                }
            } else if (std::strcmp(value, "mp4") != 0) {
                return bad("the only output format is mp4");
            } else {
                // Remembered so that the ending of the path is not consulted after the loop.
                haveOutputFormat = true;
            }
            break;
        case Key::Input:
            if (haveInput) {
                error = "only one input (-i) is supported";
                return -1;
            }
            if (!parseDeviceNames(value, options, error)) {
                return -1;
            }
            haveInput = true;
            break;
        case Key::VideoCodec:
            if (!setCodec(value, AVMEDIA_TYPE_VIDEO, options.videoCodec, error)) {
                return -1;
            }
            break;
        case Key::AudioCodec:
            // libaacplus is not part of this FFmpeg; the native AAC encoder takes its place
            // with the same channels, rate and bit rate.
            if (std::strcmp(value, "libaacplus") == 0 && !avcodec_find_encoder_by_name(value)) {
                options.audioCodec = "aac";
                options.requestedAudioCodec = value;
            } else if (!setCodec(value, AVMEDIA_TYPE_AUDIO, options.audioCodec, error)) {
                return -1;
            } else {
                // When -acodec is given twice the last one wins, so a substitution noted for the
                // earlier one is forgotten.
                options.requestedAudioCodec.clear();
            }
            break;
        case Key::Profile:
            if (!*value) {
                return bad("empty profile");
            }
            options.videoProfile = value;
            break;
        case Key::X264Options:
            if (!validX264Options(value)) {
                return bad("expected key=value pairs separated by ':'");
            }
            options.x264Options = value;
            break;
        case Key::FrameRate: {
            AVRational rate;
            // The rate is read only after parsing succeeded, and av_q2d() divides only after the
            // denominator proved positive. It stays a fraction, so 30000/1001 is kept exactly.
            if (av_parse_video_rate(&rate, value) < 0 || rate.num <= 0 || rate.den <= 0 ||
                av_q2d(rate) > 240.0) {
                return bad("expected a frame rate such as 15 or 30000/1001");
            }
            options.frameRateNum = rate.num;
            options.frameRateDen = rate.den;
            break;
        }
        case Key::VideoBitRate:
            if (!parseBitRate(value, options.videoBitRate)) {
                return bad("expected a bit rate such as 800k");
            }
            break;
        case Key::Size: {
            int width = 0;
            int height = 0;
            // Even sides suit 4:2:0 pictures, whose colour planes have half the width and half the
            // height. Both sides are stored together, so a width of 0 later means that no size was
            // given.
            if (av_parse_video_size(&width, &height, value) < 0 || width <= 0 || height <= 0 ||
                width > 4096 || height > 4096 || width % 2 != 0 || height % 2 != 0) {
                return bad("expected an even size such as 640x480");
            }
            options.width = width;
            options.height = height;
            break;
        }
        case Key::AudioChannels:
            if (!parseInt(value, 1, 8, options.audioChannels)) {
                return bad("expected 1 to 8 channels");
            }
            break;
        case Key::AudioRate:
            if (!parseInt(value, 8000, 96000, options.audioRate)) {
                return bad("expected a sample rate from 8000 to 96000");
            }
            break;
        case Key::AudioBitRate:
            if (!parseBitRate(value, options.audioBitRate)) {
                return bad("expected a bit rate such as 32k");
            }
            break;
        }
    }
    if (!haveInput) {
        error = "no input (-i) given";
        return -1;
    }
    if (!haveOutput) {
        error = "no output file given";
        return -1;
    }
    if (!haveOutputFormat) {
        // Without an output -f the ending of the path decides: "clip.mp4" is accepted, "clip.mkv"
        // is refused with the hint to add -f mp4.
        const AVOutputFormat *guessed =
            av_guess_format(nullptr, options.outputPath.c_str(), nullptr);
        if (!guessed || std::strcmp(guessed->name, "mp4") != 0) {
            error = "cannot tell the output format from '" + options.outputPath + "'; add -f mp4";
            return -1;
        }
    }
    return 0;
}

} // namespace flashx
