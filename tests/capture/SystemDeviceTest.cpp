// The machine's own cameras and sound inputs, where it has any.
#include "CaptureTestSupport.h"
#include "capture/SystemAudioSources.h"
#include "capture/SystemVideoIo.h"
#include "platform/Text.h"

#include <cstring>

using namespace capturetest;

TEST(SystemDevices, RealCameraStreamsWhenPresent) {
    auto capture = captureOn(std::make_shared<SystemVideoIo>());
    if (capture->enumDevices() <= 0)
        GTEST_SKIP() << "no camera on this machine";
    const std::string name = capture->deviceNameAt(0);
    // Stays 0, the first size in the list, if enumSizes leaves it alone; with at least one size
    // asserted, that is still a valid index.
    int index640 = 0;
    const int sizes = capture->enumSizes(name, &index640);
    ASSERT_GT(sizes, 0);
    const CaptureSize size = capture->sizeAt(index640);
    capture->setFrameSize(size.width, size.height);
    // Another program may hold the camera, which says nothing about this code, so a refused start
    // skips the test instead of failing it.
    if (capture->start(name, nullptr, false, size.width, size.height) != 0)
        GTEST_SKIP() << name << " is in use";
    // Any frame at all replaces the zeroed alpha byte of the output frame.
    const bool large = size.width == 1280 && size.height == 720;
    EXPECT_TRUE(waitFor(
        [&] {
            // The stream writes the output frame from its own thread, so the byte is read under
            // the frame lock. Index 3 is the alpha of the first stored pixel.
            std::lock_guard<CCodecMutex> hold(capture->frameLock());
            return (large ? capture->frame1280 : capture->frame640).get()[3] == 255;
        },
        5000));
    capture->stop();
    EXPECT_EQ(capture->graphState(), 3);
}

TEST(SystemDevices, SoundInputLookupAnswersPromptly) {
    MicrophoneLookup microphone(std::make_shared<SystemAudioSources>(1000));
    // A marker that shows whether a failed lookup touched the name: on -1 the old text has to
    // survive.
    std::strcpy(microphone.micName, "previous");
    const auto begin = std::chrono::steady_clock::now();
    const int result = microphone.findAudioInputName();
    // The bound is looser than the limit of 1000 given to the sources, leaving a slow machine some
    // room while still catching a lookup that hangs.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
    if (result == 0) {
        EXPECT_TRUE(platform::isValidUtf8(microphone.micName));
    } else {
        EXPECT_EQ(result, -1);
        EXPECT_STREQ(microphone.micName, "previous");
    }
}
