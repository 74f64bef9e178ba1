/*
 * Checks how flashx::parseRecordOptions turns an argument vector into RecordOptions or refuses it
 * with a reason. One test goes through the fields set by the program's full vector, one tries
 * other spellings and orders, and one feeds in faulty vectors. They all call the parser through
 * parse, with fresh options and a fresh error string for each vector, so no case can lean on an
 * earlier one.
 */
#include "libs/flashx/RecordOptions.h"
#include "engine/RecordArguments.h"

#include <gtest/gtest.h>

using flashx::RecordOptions;
using flashx::VideoSync;

namespace {

// Returns the parser's result unchanged: the tests expect 0 for success and -1 for refusal. The
// pointers borrow from the arguments, and both last until the parser has returned.
int parse(const std::vector<std::string> &arguments, RecordOptions &options, std::string &error) {
    std::vector<const char *> pointers = record::argumentPointers(arguments);
    return flashx::parseRecordOptions(static_cast<int>(pointers.size()), pointers.data(), options,
                                      error);
}

// Takes the vector by value, so the caller's copy stays intact and many cases can start from the
// same one. The index must lie inside the vector.
std::vector<std::string> replaced(std::vector<std::string> arguments, std::size_t index,
                                  const std::string &value) {
    arguments[index] = value;
    return arguments;
}

} // namespace

TEST(RecordOptions, ProgramVectorMeansWhatTheFfmpegProgramWouldDo) {
    RecordOptions options;
    std::string error;
    // Stops the test on failure, since the fields mean little after a refused vector.
    ASSERT_EQ(parse(record::programArguments("Mic: USB 话筒", "/tmp/out.mp4"), options, error), 0)
        << error;
    EXPECT_EQ(options.videoDevice, "Vantorelle直播伴侣");
    EXPECT_EQ(options.audioDevice, "Mic: USB 话筒"); // a colon in the name stays in the name
    EXPECT_EQ(options.videoSync, VideoSync::Variable);
    EXPECT_EQ(options.audioSync, 1);
    // The encoder in use and the one asked for are kept apart: libaacplus is replaced by aac, and
    // the requested name is remembered.
    EXPECT_EQ(options.audioCodec, "aac");
    EXPECT_EQ(options.requestedAudioCodec, "libaacplus");
    EXPECT_EQ(options.audioChannels, 2);
    EXPECT_EQ(options.audioRate, 44100);
    EXPECT_EQ(options.audioBitRate, 32000);
    EXPECT_EQ(options.videoCodec, "libx264");
    EXPECT_EQ(options.videoProfile, "main");
    // Compares just the opening of the list, so later x264 settings can change without failing
    // here.
    EXPECT_EQ(options.x264Options.substr(0, 6), "ref=3:");
    EXPECT_EQ(options.frameRateNum, 15);
    EXPECT_EQ(options.frameRateDen, 1);
    EXPECT_EQ(options.videoBitRate, 800000);
    EXPECT_EQ(options.width, 640);
    EXPECT_EQ(options.height, 480);
    EXPECT_TRUE(options.overwrite);
    EXPECT_EQ(options.outputPath, "/tmp/out.mp4");
}

TEST(RecordOptions, OtherSpellingsAndOrders) {
    // check is a plain function pointer, so the lambdas below can't capture anything.
    struct Case {
        std::vector<std::string> arguments;
        bool (*check)(const RecordOptions &);
    };
    const Case cases[] = {
        {{"-i", "audio=Mic:video=Vantorelle直播伴侣", "out.mp4"},
         [](const RecordOptions &o) {
             // Naming the audio device before the video device is fine, and options left out keep
             // their defaults: no overwriting and automatic sync.
             return o.audioDevice == "Mic" && !o.overwrite && o.videoSync == VideoSync::Auto;
         }},
        {{"-i", "video=Vantorelle直播伴侣", "-c:v", "libx264", "-b:v", "1.5M", "-b:a", "64k", "-r",
          "30000/1001", "-s", "hd720", "out.mp4"},
         [](const RecordOptions &o) {
             // Suffixes are decimal, so 1.5M is 1500000 and 64k is 64000. The rate stays an exact
             // fraction instead of being rounded to 29.97, and hd720 stands for 1280 x 720.
             return o.audioDevice.empty() && o.videoBitRate == 1500000 && o.audioBitRate == 64000 &&
                    o.frameRateNum == 30000 && o.frameRateDen == 1001 && o.width == 1280 &&
                    o.height == 720;
         }},
        {{"-y", "-vsync", "cfr", "-i", "video=Vantorelle直播伴侣", "-acodec", "aac", "out.mp4"},
         [](const RecordOptions &o) {
             // -y and -vsync are accepted before -i, whereas the refusal test expects -vcodec in
             // that place to fail. Asking for aac by name replaces nothing, so requestedAudioCodec
             // stays empty.
             return o.overwrite && o.videoSync == VideoSync::Constant &&
                    o.requestedAudioCodec.empty();
         }},
    };
    for (const Case &c : cases) {
        RecordOptions options;
        std::string error;
        // The label is the second argument, so every case in this table needs at least two.
        ASSERT_EQ(parse(c.arguments, options, error), 0) << c.arguments[1] << ": " << error;
        EXPECT_TRUE(c.check(options)) << c.arguments[1];
    }
}

TEST(RecordOptions, UnknownOrMalformedArgumentsAreRefusedWithAReason) {
    const std::vector<std::string> program = record::programArguments("", "out.mp4");
    // reason is a fragment that the message must contain, so the parser may say more around it.
    struct Case {
        std::vector<std::string> arguments;
        const char *reason;
    };
    // A valid vector with one more option after the output path.
    std::vector<std::string> trailing = program;
    trailing.push_back("-y");
    // Keeps elements 0 to 22, so the vector ends on an option whose value, element 23, is cut off.
    std::vector<std::string> missingValue(program.begin(), program.begin() + 23);
    // The numbers are positions in the program's vector, so a change to its order or length means
    // renumbering them. Most of these rows spoil a single element, which ties the refusal to that
    // element. 641x480 is well formed and must still be refused.
    const Case cases[] = {
        {replaced(program, 4, "-vsinc"), "unknown option '-vsinc'"},
        {replaced(program, 1, "v4l2"), "only input format is dshow"},
        {replaced(program, 29, "avi"), "only output format is mp4"},
        {replaced(program, 3, "video=Other camera:audio="), "video device 'Other camera'"},
        {replaced(program, 3, "Vantorelle直播伴侣"), "not of the form"},
        {replaced(program, 3, "audio=Mic"), "names no video device"},
        {replaced(program, 5, "7"), "-vsync"},
        {replaced(program, 7, "-1"), "-async"},
        {replaced(program, 9, "mp3lame"), "no audio encoder named 'mp3lame'"},
        {replaced(program, 17, "libaacplus"), "no video encoder named 'libaacplus'"},
        {replaced(program, 11, "0"), "-ac"},
        {replaced(program, 13, "44k1"), "-ar"},
        {replaced(program, 15, "fast"), "-ab"},
        {replaced(program, 21, "ref=3::bframes=3"), "-x264opts"},
        {replaced(program, 21, "=3"), "-x264opts"},
        {replaced(program, 23, "0"), "-r"},
        {replaced(program, 23, "fifteen"), "-r"},
        {replaced(program, 25, "800q"), "-b"},
        {replaced(program, 27, "641x480"), "-s"},
        {replaced(program, 27, "640"), "-s"},
        {replaced(program, 31, "-"), "output must be a file"},
        {{"-i", "video=Vantorelle直播伴侣", "out.avi2"}, "add -f mp4"},
        {missingValue, "needs a value"},
        {trailing, "follows the output file"},
        {{"-f", "dshow", "-vcodec", "libx264", "-i", "video=Vantorelle直播伴侣", "out.mp4"},
         "output options go after -i"},
        {{"-i", "video=Vantorelle直播伴侣", "-i", "video=Vantorelle直播伴侣", "out.mp4"},
         "only one input"},
        {{"-f", "dshow", "-i", "video=Vantorelle直播伴侣", "-y"}, "no output file"},
        {{"out.mp4"}, "before any input"},
        {{}, "no arguments"},
    };
    // Labelled by reason, as an argument list here can be empty. In that case the parser gets a
    // count of 0 and a pointer that may be null.
    for (const Case &c : cases) {
        RecordOptions options;
        std::string error;
        EXPECT_EQ(parse(c.arguments, options, error), -1) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos)
            << "expected '" << c.reason << "' in '" << error << "'";
    }
}
