#pragma once
// The last step of a recording: the temporary file is copied to where the user chose and then
// removed, or removed when the user chose nothing. A copy that fails loses nothing: the
// temporary file stays and the result says where it is.
#include <functional>
#include <string>

enum class StoreOutcome {
    Stored,    // copied to the target, temporary file removed
    Discarded, // no target chosen: temporary file removed
    SamePath,  // the target is the recording itself: nothing to do, the file stays
    Missing,   // there is no recording to store; the target is untouched
    Failed,    // the copy failed: the target is untouched and the recording is at `location`
};

struct StoreResult {
    StoreOutcome outcome = StoreOutcome::Missing;
    std::string location; // where the recording is now (empty when there is none)
    std::string reason;   // why it failed, for the log and the user
};

// Percent of the copy done, called as it goes (from the copying thread).
using StoreProgress = std::function<void(int percent)>;

// `target` may be written with backslashes; they are read as folder separators.
StoreResult storeRecording(const std::string &recordingPath, const std::string &target,
                           const StoreProgress &progress = nullptr);
