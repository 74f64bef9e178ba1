// The nine effects of the sound panel as the build leaves them in the data folder.
#include "platform/SoundCommands.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

struct Effect {
    const char *file;
    int milliseconds; // how long the panel shows the effect as playing
};

const Effect kEffects[] = {{"1笑声.mp3", 4000}, {"2欢呼.mp3", 3000}, {"3起哄.mp3", 4000},
                           {"4耳光.mp3", 1000}, {"5搞怪.mp3", 3000}, {"6汗颜.mp3", 2000},
                           {"7亲嘴.mp3", 1000}, {"8前奏.mp3", 3000}, {"9欢快.mp3", 6000}};

std::string dataFolder() {
    const char *folder = std::getenv("VH_DATA_DIR");
    return folder ? folder : "";
}

} // namespace

TEST(SoundFiles, EveryEffectPlaysForThePanelsTime) {
    ASSERT_FALSE(dataFolder().empty());
    platform::SoundCommands sound(dataFolder());
    std::string failures;
    sound.setLogHook([&](const std::string &line) { failures += line + "\n"; });
    for (const Effect &effect : kEffects) {
        const std::string path = std::string(".\\yinxiao\\") + effect.file;
        ASSERT_EQ(sound.send("play " + path), 0) << failures;
        EXPECT_EQ(sound.send("setaudio " + path + " volume to 500"), 0);
        std::string length;
        ASSERT_EQ(sound.send("status " + path + " length", &length), 0);
        // The sound fills the panel's indicator time and is done when the indicator goes.
        EXPECT_NEAR(std::stol(length), effect.milliseconds, 60) << effect.file;
        EXPECT_EQ(sound.send("stop " + path), 0);
    }
}

// Level and spread of each file's samples: sounding, not clipped, not one flat drone.
TEST(SoundFiles, EveryEffectIsAudibleAndUnclipped) {
    ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 2048), 0) << Mix_GetError();
    for (const Effect &effect : kEffects) {
        const std::string path = dataFolder() + "/yinxiao/" + effect.file;
        Mix_Chunk *chunk = Mix_LoadWAV(path.c_str());
        ASSERT_NE(chunk, nullptr) << path << ": " << Mix_GetError();
        const auto *samples = reinterpret_cast<const int16_t *>(chunk->abuf);
        const size_t count = chunk->alen / 2;
        // Loudness per tenth of the sound, to see that it moves.
        double sum = 0, tenth[10] = {};
        int peak = 0;
        size_t clipped = 0;
        for (size_t i = 0; i < count; ++i) {
            const int s = std::abs(static_cast<int>(samples[i]));
            peak = std::max(peak, s);
            clipped += s >= 32767;
            sum += double(s) * s;
            tenth[i * 10 / count] += double(s) * s;
        }
        const double rms = std::sqrt(sum / count) / 32768;
        EXPECT_GT(peak, 32768 / 2) << effect.file;
        EXPECT_LT(clipped, count / 10000 + 1) << effect.file;
        EXPECT_GT(rms, 0.015) << effect.file;
        double loudest = 0, quietest = 1e300;
        for (double t : tenth) {
            loudest = std::max(loudest, t);
            quietest = std::min(quietest, t);
        }
        // Every effect swells, pauses or dies away somewhere: at least 6 dB between its
        // loudest and quietest tenth.
        EXPECT_GT(loudest, quietest * 4) << effect.file;
        Mix_FreeChunk(chunk);
    }
    Mix_CloseAudio();
}
