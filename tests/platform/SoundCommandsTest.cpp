/*
 * Drives SoundCommands through its text commands and checks the return code, the reply, the log
 * lines and, for volume, the SDL mixer channels themselves. The sounds are WAV tones written under
 * HOME, and SDL's dummy driver lets positions advance without a sound card. The driver is picked
 * by an environment variable, which has to be set before a SoundCommands object needs the device.
 * Living objects share one mixer, so the test without output relies on the objects of earlier
 * tests being gone.
 */
#include "platform/SoundCommands.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using platform::SoundCommands;

namespace {

// 16-bit mono PCM tone, the smallest file every decoder reads.
void writeTone(const fs::path &file, double seconds, double hertz = 440) {
    fs::create_directories(file.parent_path());
    const uint32_t rate = 22050;
    // The fraction is cut off: 1.5 s gives 33075 frames and 0.2 s gives 4410, which is read back
    // as a length of 200 ms.
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * hertz * i / rate));
    std::ofstream out(file, std::ios::binary);
    // Numbers go out in the machine's own byte order, which is the order WAV fields need on a
    // little-endian machine.
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char *>(&v), 2); };
    // Two bytes per mono sample. For 1.5 s that is 66150, and the RIFF size becomes 66186: the
    // samples plus the 36 header bytes that follow the size field.
    const uint32_t dataBytes = frames * 2;
    out.write("RIFF", 4);
    u32(36 + dataBytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(dataBytes);
    out.write(reinterpret_cast<const char *>(samples.data()), dataBytes);
}

// Waits for a condition that the audio thread brings about; the deadline only guards a hang.
template <typename Condition> bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, since the condition may have come true during the final sleep.
    return condition();
}

// Rewrites the three tones and makes a new SoundCommands before each test, so no test starts with
// a sound or a log line left by another.
class SoundCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the SoundCommands object is made, so the dummy driver is already chosen when
        // the device is opened.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        base = fs::path(std::getenv("HOME")) / "data";
        writeTone(base / "yinxiao" / "1笑声.wav", 1.5);
        writeTone(base / "yinxiao" / "short.wav", 0.2);
        writeTone(base / "sub dir" / "tone one.wav", 1.5, 660);
        sound = std::make_unique<SoundCommands>(base.string());
        sound->setLogHook([this](const std::string &line) { log.push_back(line); });
        ASSERT_TRUE(sound->audioAvailable());
    }

    // A failed status command marks the test as failed but does not end it; the caller then gets
    // an empty string unless send() filled the reply.
    std::string status(const std::string &file, const std::string &item) {
        std::string reply;
        EXPECT_EQ(sound->send("status " + file + " " + item, &reply), 0);
        return reply;
    }

    // Milliseconds into the sound. std::stol throws if the reply does not begin with a number, and
    // that fails the test too.
    long position(const std::string &file) { return std::stol(status(file, "position")); }

    fs::path base;
    std::vector<std::string> log;
    // Declared after log so that it is destroyed first: a line logged while it shuts down still
    // finds the vector alive.
    std::unique_ptr<SoundCommands> sound;
};

const char *const kLaugh = ".\\yinxiao\\1笑声.wav";

} // namespace

// The scale 0 to 1000 becomes 0 to 128, rounded to the nearest step: 4 gives 0.512 and so 1, 996
// gives 127.49 and so 127, 999 gives 127.87 and so 128. Values outside the range are clamped here,
// whereas the setaudio command refuses them.
TEST(SoundVolume, MediaScaleMapsOntoMixerScale) {
    const struct {
        int volume;
        int mixer;
    } cases[] = {{0, 0},     {1, 0},     {4, 1},      {250, 32}, {500, 64},  {501, 64},
                 {996, 127}, {999, 128}, {1000, 128}, {-5, 0},   {5000, 128}};
    for (const auto &c : cases)
        EXPECT_EQ(SoundCommands::mixerVolume(c.volume), c.mixer) << c.volume;
}

// The cases cover empty input, unknown verbs, a missing or unquoted path with a space, broken
// quotes, and volumes that are absent, out of range, not plain digits or followed by more words.
TEST_F(SoundCommandsTest, MalformedAndUnknownCommandsAreRefused) {
    const char *refused[] = {"",
                             "   ",
                             "open .\\yinxiao\\1笑声.wav",
                             "close all",
                             "seek .\\yinxiao\\1笑声.wav to start",
                             "play",
                             "play .\\yinxiao\\1 笑声.wav",
                             "play \"sub dir\\tone one.wav",
                             "play \"sub dir\\tone one.wav\"x",
                             "play \"\"",
                             "setaudio .\\yinxiao\\1笑声.wav volume to",
                             "setaudio .\\yinxiao\\1笑声.wav volume to 1001",
                             "setaudio .\\yinxiao\\1笑声.wav volume to -1",
                             "setaudio .\\yinxiao\\1笑声.wav volume to 5e2",
                             "setaudio .\\yinxiao\\1笑声.wav volume to 500 now",
                             "setaudio .\\yinxiao\\1笑声.wav loudness to 500",
                             "status .\\yinxiao\\1笑声.wav colour"};
    for (const char *command : refused) {
        log.clear();
        EXPECT_EQ(sound->send(command), -1) << command;
        // Exactly one line per refusal; the log is cleared before each command so that lines
        // cannot add up and hide a silent one.
        ASSERT_EQ(log.size(), 1u) << command;
        EXPECT_NE(log[0].find("refused"), std::string::npos) << log[0];
    }
    // Nothing was opened or started by a refused command.
    EXPECT_EQ(status(kLaugh, "mode"), "stopped");
}

TEST_F(SoundCommandsTest, PlayStopAndKeywordsInAnyCase) {
    EXPECT_EQ(sound->send(std::string("play ") + kLaugh), 0);
    EXPECT_EQ(status(kLaugh, "mode"), "playing");
    EXPECT_EQ(sound->send(std::string("STOP ") + kLaugh), 0);
    EXPECT_EQ(status(kLaugh, "mode"), "stopped");
    EXPECT_EQ(sound->send(std::string("Play \t ") + kLaugh + "  "), 0);
    EXPECT_EQ(status(kLaugh, "MODE"), "playing");
    // The same file however its path is spelt.
    EXPECT_EQ(sound->send("stop yinxiao/1笑声.wav"), 0);
    EXPECT_EQ(status(kLaugh, "mode"), "stopped");
    EXPECT_TRUE(log.empty());
}

TEST_F(SoundCommandsTest, QuotedPathWithSpacesAndAbsolutePath) {
    EXPECT_EQ(sound->send("play \"sub dir\\tone one.wav\""), 0);
    EXPECT_EQ(status("\"sub dir\\tone one.wav\"", "mode"), "playing");
    // The quotes are needed because the folder name holds a space. Stopping by absolute path must
    // reach the sound that was started by its relative path.
    const std::string absolute = "\"" + (base / "sub dir" / "tone one.wav").string() + "\"";
    EXPECT_EQ(sound->send("stop " + absolute), 0);
    EXPECT_EQ(status("\"sub dir\\tone one.wav\"", "mode"), "stopped");
}

TEST_F(SoundCommandsTest, PlayAgainRestartsFromTheBeginning) {
    ASSERT_EQ(sound->send(std::string("play ") + kLaugh), 0);
    long before = 0;
    // The lambda keeps the last position it read in before. The tone lasts 1500 ms, so about 1100
    // ms remain after the 400 ms mark for the second play to arrive while it still sounds.
    ASSERT_TRUE(eventually([&] { return (before = position(kLaugh)) >= 400; }));
    ASSERT_EQ(sound->send(std::string("play ") + kLaugh), 0);
    EXPECT_LT(position(kLaugh), before);
    EXPECT_EQ(status(kLaugh, "mode"), "playing");
}

TEST_F(SoundCommandsTest, SoundEndsByItselfAndCanBePlayedAgain) {
    ASSERT_EQ(sound->send("play yinxiao\\short.wav"), 0);
    EXPECT_TRUE(eventually([&] { return status("yinxiao\\short.wav", "mode") == "stopped"; }));
    // After the natural end the position stays at the full length instead of going back to 0.
    EXPECT_EQ(position("yinxiao\\short.wav"), 200);
    EXPECT_EQ(status("yinxiao\\short.wav", "length"), "200");
    ASSERT_EQ(sound->send("play yinxiao\\short.wav"), 0);
    EXPECT_EQ(status("yinxiao\\short.wav", "mode"), "playing");
}

TEST_F(SoundCommandsTest, EachFileSoundsOnItsOwnChannel) {
    ASSERT_EQ(sound->send(std::string("play ") + kLaugh), 0);
    ASSERT_EQ(sound->send("play \"sub dir\\tone one.wav\""), 0);
    EXPECT_EQ(status(kLaugh, "mode"), "playing");
    EXPECT_EQ(sound->send(std::string("stop ") + kLaugh), 0);
    EXPECT_EQ(status(kLaugh, "mode"), "stopped");
    EXPECT_EQ(status("\"sub dir\\tone one.wav\"", "mode"), "playing");
}

TEST_F(SoundCommandsTest, VolumeReachesTheFilesChannelAndStaysWithTheFile) {
    ASSERT_EQ(sound->send(std::string("play ") + kLaugh), 0);
    ASSERT_EQ(sound->send(std::string("setaudio ") + kLaugh + " volume to 250"), 0);
    EXPECT_EQ(status(kLaugh, "volume"), "250");
    std::vector<int> playing;
    // Asks the mixer directly: -1 makes Mix_AllocateChannels() return the channel count and
    // Mix_Volume() return the volume, both without changing anything.
    for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel)
        if (Mix_Playing(channel))
            playing.push_back(Mix_Volume(channel, -1));
    ASSERT_EQ(playing.size(), 1u);
    // 250 of 1000 is a quarter, and a quarter of 128 is 32.
    EXPECT_EQ(playing[0], 32);

    // A volume set while silent is the volume of the next start; other files keep theirs.
    ASSERT_EQ(sound->send(std::string("stop ") + kLaugh), 0);
    ASSERT_EQ(sound->send(std::string("setaudio ") + kLaugh + " volume to 0"), 0);
    ASSERT_EQ(sound->send(std::string("play ") + kLaugh), 0);
    ASSERT_EQ(sound->send("play \"sub dir\\tone one.wav\""), 0);
    playing.clear();
    for (int channel = 0; channel < Mix_AllocateChannels(-1); ++channel)
        if (Mix_Playing(channel))
            playing.push_back(Mix_Volume(channel, -1));
    // In channel order: the laugh, started first, at 0, and the other tone at the full 128,
    // untouched by the laugh's setting.
    EXPECT_EQ(playing, (std::vector<int>{0, 128}));
}

TEST_F(SoundCommandsTest, Mp3PlaysLikeWave) {
    if (std::system("command -v lame >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "lame is not installed";
    const fs::path wav = base / "yinxiao" / "1笑声.wav";
    const fs::path mp3 = base / "yinxiao" / "9欢快.mp3";
    // Both paths stand in single quotes for the shell, so they must not contain a single quote
    // themselves.
    const std::string encode = "lame --quiet -b 64 '" + wav.string() + "' '" + mp3.string() + "'";
    ASSERT_EQ(std::system(encode.c_str()), 0);
    log.clear();
    ASSERT_EQ(sound->send("play .\\yinxiao\\9欢快.mp3"), 0);
    EXPECT_EQ(sound->send("setaudio .\\yinxiao\\9欢快.mp3 volume to 500"), 0);
    EXPECT_EQ(status(".\\yinxiao\\9欢快.mp3", "mode"), "playing");
    EXPECT_TRUE(eventually([&] { return position(".\\yinxiao\\9欢快.mp3") >= 300; }));
    EXPECT_EQ(sound->send("stop .\\yinxiao\\9欢快.mp3"), 0);
    EXPECT_EQ(status(".\\yinxiao\\9欢快.mp3", "mode"), "stopped");
    EXPECT_TRUE(log.empty());
}

// A failed play has to name the command and the reason, and the reason differs between a file that
// is absent and one that cannot be decoded. A failure must not be remembered, as the last step
// shows.
TEST_F(SoundCommandsTest, MissingOrUndecodableFileLogsTheFailedCommand) {
    EXPECT_EQ(sound->send("play .\\yinxiao\\4耳光.mp3"), -1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("play .\\yinxiao\\4耳光.mp3"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("no such file"), std::string::npos) << log[0];
    // Stopping what never sounded is already done; nothing to report.
    EXPECT_EQ(sound->send("stop .\\yinxiao\\4耳光.mp3"), 0);
    EXPECT_EQ(log.size(), 1u);

    std::ofstream(base / "yinxiao" / "notes.mp3") << "not a sound at all";
    EXPECT_EQ(sound->send("play .\\yinxiao\\notes.mp3"), -1);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[1].find("cannot decode"), std::string::npos) << log[1];
    EXPECT_EQ(sound->send("play .\\yinxiao"), -1); // a folder is no sound

    // The file turns up later: the next command finds it.
    writeTone(base / "yinxiao" / "4耳光.mp3", 0.5);
    // The file holds WAV data under an mp3 name, so this also needs the format to be found from
    // the content and not from the suffix.
    EXPECT_EQ(sound->send("play .\\yinxiao\\4耳光.mp3"), 0);
}

// A second object sees and stops what the first one started, because the state of a sound belongs
// to the shared mixer and not to the object.
TEST_F(SoundCommandsTest, ObjectsShareOneMixer) {
    SoundCommands other(base.string());
    ASSERT_EQ(sound->send(std::string("play ") + kLaugh), 0);
    std::string reply;
    ASSERT_EQ(other.send(std::string("status ") + kLaugh + " mode", &reply), 0);
    EXPECT_EQ(reply, "playing");
    ASSERT_EQ(other.send(std::string("stop ") + kLaugh), 0);
    EXPECT_EQ(status(kLaugh, "mode"), "stopped");
}

// A plain TEST, since the fixture would pick the dummy driver. The tone exists, so the failures
// come from the missing output and not from a missing file.
TEST(SoundWithoutOutput, CommandsDoNothingAndOneLineSaysWhy) {
    const fs::path base = fs::path(std::getenv("HOME")) / "silent";
    writeTone(base / "yinxiao" / "1笑声.wav", 0.3);
    setenv("SDL_AUDIODRIVER", "nonexistent", 1);
    std::vector<std::string> log;
    {
        // Both objects live in this inner block so that they are gone before a working driver is
        // chosen; log is outside it because their hooks write to it.
        SoundCommands first(base.string()), second(base.string());
        first.setLogHook([&](const std::string &line) { log.push_back(line); });
        second.setLogHook([&](const std::string &line) { log.push_back(line); });
        for (SoundCommands *sound : {&first, &second}) {
            EXPECT_EQ(sound->send("play .\\yinxiao\\1笑声.wav"), -1);
            EXPECT_EQ(sound->send("setaudio .\\yinxiao\\1笑声.wav volume to 500"), -1);
            EXPECT_EQ(sound->send("stop .\\yinxiao\\1笑声.wav"), -1);
            EXPECT_FALSE(sound->audioAvailable());
        }
    }
    // Six commands failed on two objects, yet the reason is logged once for both together.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("no audio output"), std::string::npos) << log[0];

    // Once the last object is gone, a device that appears is used by the next one.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SoundCommands later(base.string());
    EXPECT_EQ(later.send("play .\\yinxiao\\1笑声.wav"), 0);
}
