#pragma once
// The nine effects of the sound panel, each a finished stereo mix of the panel's length.
#include "Track.h"

namespace sounds {

Track laughter();     // 4 s
Track cheering();     // 3 s
Track jeering();      // 4 s
Track slap();         // 1 s
Track comicBoing();   // 3 s
Track awkwardSting(); // 2 s
Track kiss();         // 1 s
Track fanfare();      // 3 s
Track cheerfulTune(); // 6 s

} // namespace sounds
