#pragma once
// Plays the program's part for recorder tests: creates the picture feed and publishes upright
// test pictures into it, bottom-up as the program stores them.
#include "platform/SharedMemory.h"

#include <vector>

class TestFeed {
public:
    TestFeed() = default;
    ~TestFeed();
    TestFeed(const TestFeed &) = delete;
    TestFeed &operator=(const TestFeed &) = delete;

    // Creates the three objects with the flag at 1 (the 640 x 480 picture). 0 or -1.
    int create();
    void setFlag(unsigned char value);
    // `upright` is width x height BGR, top row first; it goes to the object of that size.
    void publish(const unsigned char *upright, int width, int height);

    // A picture that shows orientation: red top-left, green top-right, blue bottom-left, grey
    // bottom-right quadrant and a white square that moves with `phase`. Grain, as a camera
    // has, makes it as costly to encode as a real picture.
    static void drawPattern(std::vector<unsigned char> &upright, int width, int height, int phase,
                            bool grain = false);

private:
    platform::NamedSharedMemory m_flag;
    platform::NamedSharedMemory m_large;
    platform::NamedSharedMemory m_small;
};
