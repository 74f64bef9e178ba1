#pragma once
// What the engine's parts report to whoever drives them (the studio session): state changes and
// warnings; which buttons follow from them is the windows' business. Calls come from any
// thread: loops, the recording thread and the GUI thread alike; a listener forwards them to its
// own thread. The engine never decides how a report is shown.
#include "engine/RecordingStore.h"
#include "engine/SourceRoles.h"

#include <string>

// Why the camera stopped.
enum class CameraStop {
    ByUser,    // the user switched it off (or the program is quitting)
    Busy,      // it could not start: in use elsewhere, gone, or no usable format
    Lost,      // it stopped delivering while streaming (unplugged, stalled)
    GlFailure, // no drawing surface could be made for the effects
};

// How a recording thread ended.
enum class RecordingEnd {
    Stopped, // the user (or quit) stopped it
    Failed,  // it ended by itself: disk full, feed unusable, device gone
};

class EngineListener {
public:
    virtual ~EngineListener() = default;
    virtual void onCameraStarted() {}
    virtual void onCameraStopped(CameraStop why) {}
    virtual void onScreenLoopEnded() {}
    virtual void onRolesChanged(const RoleSnapshot &roles) {}
    // A source was asked to start or stop, or a loop ended.
    virtual void onSourcesChanged() {}
    virtual void onRecordingStarted() {}
    virtual void onRecordingEnded(RecordingEnd how, const std::string &reason) {}
    // The save step's way there (percent) and its end, from the thread that copies.
    virtual void onStoreProgress(int percent) {}
    virtual void onRecordingStored(const StoreResult &result) {}
    virtual void onWarning(const std::string &text, const std::string &title) {}
};
