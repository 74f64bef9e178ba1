#pragma once
// The desktop loop: takes the region grabber's latest frame and writes it where the desktop's
// role says (the output, or the small box). Desktop frames carry no effects.
class LoopContext;

class ScreenLoop {
public:
    // Runs until the desktop's run flag comes down; always ends with screenLoopFinished.
    static void run(LoopContext &context);
};
