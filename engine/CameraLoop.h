#pragma once
// The camera loop: takes each camera frame, draws beauty, filter and prop into it and writes it
// where the camera's role says (the output, or the small box).
#include <string>

class LoopContext;

class CameraLoop {
public:
    // Runs until the camera's run flag comes down; always ends with cameraLoopFinished.
    static void run(LoopContext &context, const std::string &deviceName);
};
