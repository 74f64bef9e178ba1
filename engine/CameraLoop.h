#pragma once
// The camera loop: takes each camera frame, draws beauty, filter and prop into it and writes it
// where the camera's role says (the output, or the small box).
#include <string>

class CaptureManager;

class CameraLoop {
public:
    // Runs until the engine's camera run flag is cleared. Always leaves cameraLoopDone at 1,
    // reports how the camera stopped and hands the end to the GUI thread.
    static void run(CaptureManager &engine, const std::string &deviceName);
};
