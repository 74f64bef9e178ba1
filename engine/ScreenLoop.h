#pragma once
// The desktop loop: takes the region grabber's latest frame and writes it where the desktop's
// role says (the output, or the small box). Desktop frames carry no effects.
class CaptureManager;

class ScreenLoop {
public:
    // Runs until the engine's screen run flag is cleared; hands the end to the GUI thread.
    static void run(CaptureManager &engine);
};
