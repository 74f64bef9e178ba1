// The virtual camera on the machine's own v4l2loopback device, where one is loaded, read back
// the way a browser reads a camera.
#include "LoopbackTestSupport.h"
#include "capture/LoopbackDeviceFinder.h"
#include "capture/SystemVideoOutputIo.h"
#include "capture/VirtualCameraOutput.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

using namespace loopbacktest;

TEST(SystemLoopback, FramesReachARealLoopbackDevice) {
    SystemVideoOutputIo system;
    LoopbackDevice device;
    // Only a check that a usable device exists, so the test can skip. The output does its own
    // search in start, and the path is asked from it afterwards.
    if (LoopbackDeviceFinder::choose(LoopbackDeviceFinder::list(system),
                                     VirtualCameraOutput::kPreferredCard, &device) != 0)
        GTEST_SKIP() << "no free v4l2loopback device on this machine";

    LogLines log;
    VirtualCameraOutput output(nullptr, log.hook());
    ASSERT_EQ(output.start(), 0);
    const std::string path = output.devicePath();
    const Bgr red{0, 0, 255};
    const auto picture = solidPicture(640, 480, red);
    ASSERT_EQ(output.publish(picture.data(), 640, 480), 0);

    // Once the first frame is written the node offers capture; read one frame from it.
    int reader = -1;
    v4l2_format format{};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Each round opens the node afresh and publishes again until the capture side reports a width
    // of 640. The same five second deadline also covers the reading below.
    while (std::chrono::steady_clock::now() < deadline) {
        reader = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0) << path;
        format = {};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (::ioctl(reader, VIDIOC_G_FMT, &format) == 0 && format.fmt.pix.width == 640)
            break;
        ::close(reader);
        // Reset after closing, so that running out of time leaves -1 for the assertion and not a
        // closed descriptor.
        reader = -1;
        output.publish(picture.data(), 640, 480);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GE(reader, 0) << "the device never offered the picture";
    EXPECT_EQ(format.fmt.pix.pixelformat, static_cast<std::uint32_t>(V4L2_PIX_FMT_YUYV));
    EXPECT_EQ(format.fmt.pix.height, 480u);

    std::vector<unsigned char> frame(format.fmt.pix.sizeimage);
    ssize_t got = -1;
    // Publishes in every round, because a frame written before the reader was ready may not be
    // handed to it. Poll waits at most 200 ms, and the non-blocking descriptor keeps read from
    // hanging.
    while (got < 0 && std::chrono::steady_clock::now() < deadline) {
        output.publish(picture.data(), 640, 480);
        pollfd entry{reader, POLLIN, 0};
        if (::poll(&entry, 1, 200) > 0)
            got = ::read(reader, frame.data(), frame.size());
    }
    ::close(reader);
    // YUYV takes two bytes per pixel, so a whole picture is 614400 bytes; a shorter read would
    // leave part of the frame at zero.
    ASSERT_GE(got, static_cast<ssize_t>(640 * 480 * 2)) << std::strerror(errno);
    // Samples the centre of the picture; 1280 is the row length in bytes, 640 * 2. A difference of
    // 1 allows for rounding in the conversion.
    EXPECT_TRUE(nearYuv(yuyvAt(frame.data(), 1280, 320, 240), studioYuv(red), 1));
    output.stop();
    EXPECT_EQ(log.containing("went away"), 0);
}
