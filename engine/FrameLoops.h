#pragma once
// The two worker loops that compose the output picture from the camera and the desktop.
#include <string>

class CaptureManager;

// Runs until engine.cameraRunning is cleared; always leaves engine.cameraLoopDone at 1.
void cameraLoop(CaptureManager *engine, std::string deviceName);

// Runs until engine.screenRunning is cleared.
void screenLoop(CaptureManager *engine);
