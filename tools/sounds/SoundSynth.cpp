// Writes one effect of the sound panel as a WAV file: vh_sound_synth <1..9> <out.wav>.
// The build encodes the result to MP3.
#include "SoundRecipes.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    using namespace sounds;
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <effect 1..9> <out.wav>\n", argv[0]);
        return 2;
    }
    Track (*const recipes[9])() = {laughter,     cheering, jeering, slap,        comicBoing,
                                   awkwardSting, kiss,     fanfare, cheerfulTune};
    const int effect = std::atoi(argv[1]);
    if (effect < 1 || effect > 9) {
        std::fprintf(stderr, "no effect %s\n", argv[1]);
        return 2;
    }
    const Track track = recipes[effect - 1]();
    if (!track.writeWav(argv[2])) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
