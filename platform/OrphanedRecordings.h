#pragma once
// Recordings a crash or a kill left behind. A recording is written into the log folder while it
// runs and moved out by the save step; when the program dies first, the file (playable, as it
// is written in fragments) would stay in that hidden folder for good. At the next start it is
// moved to the video folder, where the user finds it, and the caller tells them.
#include <string>
#include <vector>

namespace platform {

class OrphanedRecordings {
public:
    struct Outcome {
        std::vector<std::string> moved;  // where each rescued recording is now
        std::vector<std::string> failed; // "<file>: <reason>" for those that stay
        int emptyRemoved = 0;            // killed before anything was written: nothing to keep
    };

    // Moves every recording of ours from `logFolder` into `videoFolder` (made when missing),
    // never over a file that is there: a taken name gets "_1", "_2", ... before ".mp4". Only
    // regular files of this user's with the recorder's own name form are touched. Call at start,
    // once no other copy can be recording (after the single-instance guard).
    static Outcome rescue(const std::string &logFolder, const std::string &videoFolder);

    // The recorder's name form: seven numbers joined by "_" (year, month, day, hour, minute,
    // second, random), then ".mp4".
    static bool isRecordingName(const std::string &name);
};

} // namespace platform
