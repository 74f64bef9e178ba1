// Which cameras the program lists, under which names, and which frame sizes it offers for one.
#include "CaptureTestSupport.h"

#include <string>
#include <vector>

using namespace capturetest;

namespace {

// One capture node with the given card name and formats ("format ...", "size ..." lines).
std::string cameraNode(int number, const std::string &card, const std::string &formats,
                       const std::string &deviceCaps = "0x04200001") {
    // The text of one device in the replay format. The device-wide capabilities are the same for
    // each node made here and device_caps alone varies, so the cases about nodes that cannot
    // capture show that the per-node value decides.
    return "device /dev/video" + std::to_string(number) + "\ncard " + card +
           "\ncapabilities 0x84a00001\ndevice_caps " + deviceCaps + "\n" + formats + "\n";
}

const char *const kYuyv640 = "format YUYV\nsize 640x480 30\n";

// Reads the list that the last enumDevices() left in the capture object, so that call has to come
// first.
std::vector<std::string> listedNames(CCaptureVideo &capture) {
    std::vector<std::string> names;
    for (int i = 0; i < capture.deviceCount(); ++i)
        names.push_back(capture.deviceNameAt(i));
    return names;
}

// Turns the list left by the last enumSizes() into text, which lets a whole list be compared at
// once and printed readably when it differs.
std::vector<std::string> sizeTexts(CCaptureVideo &capture) {
    std::vector<std::string> sizes;
    for (int i = 0; i < capture.sizeCount(); ++i) {
        const CaptureSize size = capture.sizeAt(i);
        sizes.push_back(std::to_string(size.width) + "x" + std::to_string(size.height));
    }
    return sizes;
}

} // namespace

TEST(DeviceCatalog, RecordedWebcamListsItsCaptureNodeAndYuyvSizes) {
    std::string error;
    auto io = ReplayVideoIo::fromFile(replayFile("uvc-webcam.replay"), &error);
    ASSERT_TRUE(io) << error;
    auto capture = captureOn(io);

    ASSERT_EQ(capture->enumDevices(), 1); // the metadata node is not a camera
    EXPECT_EQ(capture->deviceNameAt(0), "UVC Camera (046d:0825)");
    // An index past either end gives an empty name.
    EXPECT_EQ(capture->deviceNameAt(1), "");
    EXPECT_EQ(capture->deviceNameAt(-1), "");

    // Starts at -1, a value no listing should leave, so the 0 expected below proves that the call
    // wrote it.
    int index640 = -1;
    ASSERT_EQ(capture->enumSizes("UVC Camera (046d:0825)", &index640), 19);
    // Index 0 is also the answer when 640x480 is missing, so the check of the first size below is
    // what shows it was really found.
    EXPECT_EQ(index640, 0);
    EXPECT_EQ(capture->sizeIndex640(), 0);
    const std::vector<std::string> sizes = sizeTexts(*capture);
    EXPECT_EQ(sizes.front(), "640x480");
    EXPECT_EQ(sizes[17], "1280x720");
    EXPECT_EQ(sizes.back(), "1280x960");
    // Listing devices and sizes must close each node it opened.
    EXPECT_EQ(io->openHandles(), 0);
}

TEST(DeviceCatalog, DeviceListRules) {
    std::string many;
    // Five more than the list holds, each with its own name, so the result shows which ones were
    // dropped.
    for (int i = 0; i < 45; ++i)
        many += cameraNode(i, "Cam " + std::to_string(i), kYuyv640);
    std::vector<std::string> first40;
    for (int i = 0; i < 40; ++i)
        first40.push_back("Cam " + std::to_string(i));
    // Nine three-byte characters after "Kamera" do not fit the 31 bytes of the driver's card
    // field, which ends inside the ninth.
    const std::string eight = "\xe6\x91\x84\xe5\x83\x8f\xe5\xa4\xb4\xe6\x91\x84\xe5\x83\x8f"
                              "\xe5\xa4\xb4\xe6\x91\x84\xe5\x83\x8f";
    // 6 + 9 * 3 = 33 bytes. The 31 that fit hold "Kamera", eight characters and one stray byte of
    // the ninth; dropping that byte leaves a name of 30.
    const std::string longCard = "Kamera" + eight + "\xe5\xa4\xb4";
    struct Case {
        const char *what;
        std::string replay;
        std::vector<std::string> names;
    };
    // Names are numbered in listing order, starting with (2) for the second camera. Where a real
    // card is already called "Cam (2)", the second "Cam" skips that number and becomes "Cam (3)".
    // The entry without a device_caps line has to be judged by its device-wide capabilities.
    const std::vector<Case> cases = {
        {"no devices", "", {}},
        {"two identical cameras are told apart",
         cameraNode(0, "HD Webcam", kYuyv640) + cameraNode(2, "HD Webcam", kYuyv640) +
             cameraNode(4, "HD Webcam", kYuyv640),
         {"HD Webcam", "HD Webcam (2)", "HD Webcam (3)"}},
        {"a made-up name never collides with a real one",
         cameraNode(0, "Cam (2)", kYuyv640) + cameraNode(1, "Cam", kYuyv640) +
             cameraNode(2, "Cam", kYuyv640),
         {"Cam (2)", "Cam", "Cam (3)"}},
        {"more than 40 cameras keep the first 40", many, first40},
        {"nodes that cannot capture are left out",
         cameraNode(0, "Metadata", "", "0x04a00000") +
             cameraNode(1, "Codec", kYuyv640, "0x04204000") +
             cameraNode(2, "Output", kYuyv640, "0x04200002") +
             cameraNode(3, "Read only", kYuyv640, "0x01000001") + cameraNode(4, "Camera", kYuyv640),
         {"Camera"}},
        {"a driver without per-node capabilities",
         "device /dev/video0\ncard Old\ncapabilities 0x05000001\n" + std::string(kYuyv640),
         {"Old"}},
        {"an empty card name falls back to the node", cameraNode(3, "", kYuyv640), {"video3"}},
        {"a card name cut inside a character keeps only whole characters",
         cameraNode(0, longCard, kYuyv640),
         {"Kamera" + eight}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A new capture object for each case, so no names or numbers carry over from the one
        // before.
        auto capture = captureOn(replay(c.replay));
        EXPECT_EQ(capture->enumDevices(), static_cast<int>(c.names.size()));
        EXPECT_EQ(listedNames(*capture), c.names);
    }
}

TEST(DeviceCatalog, IdenticalCamerasAreFoundAgainByTheirListedNames) {
    // The two cameras share a card name and differ in their one size, so the size that comes back
    // tells which node was opened.
    auto capture = captureOn(replay(cameraNode(0, "HD Webcam", "format YUYV\nsize 320x240\n") +
                                    cameraNode(1, "HD Webcam", "format YUYV\nsize 800x600\n")));
    ASSERT_EQ(capture->enumDevices(), 2);
    int index640 = 0;
    // The second camera is asked for first, so the later call must also replace its size list
    // instead of adding to it.
    ASSERT_EQ(capture->enumSizes("HD Webcam (2)", &index640), 1);
    EXPECT_EQ(sizeTexts(*capture), std::vector<std::string>{"800x600"});
    ASSERT_EQ(capture->enumSizes("HD Webcam", &index640), 1);
    EXPECT_EQ(sizeTexts(*capture), std::vector<std::string>{"320x240"});
}

TEST(DeviceCatalog, SizeListRules) {
    std::string fiftyFive = "format YUYV\n";
    std::vector<std::string> first50;
    // Gives 100x100, 101x100 and so on up to 154x100, each different, so a wrong cut or order
    // would show in the list.
    for (int i = 0; i < 55; ++i) {
        // 640x480 only at position 52, beyond the 50 that are kept.
        const std::string size = i == 52 ? "640x480" : std::to_string(100 + i) + "x100";
        fiftyFive += "size " + size + "\n";
        if (i < 50)
            first50.push_back(size);
    }
    struct Case {
        const char *what;
        std::string formats;
        std::vector<std::string> sizes;
        int index640;
    };
    // Formats are ranked RGB, YUYV, motion JPEG, and sizes come from the best rank present; ranks
    // are not mixed. The index counts within the resulting list: in the first case 640x480 is at 1
    // among the BGR3 sizes, though it comes first under YUYV. In the first range case 640x360 is
    // offered because (360 - 16) / 8 = 43 leaves no remainder, and 640x480 lands at 5.
    const std::vector<Case> cases = {
        {"RGB sizes win over YUYV sizes",
         "format YUYV\nsize 640x480\nsize 1280x720\nformat BGR3\nsize 320x240\nsize 640x480\n",
         {"320x240", "640x480"},
         1},
        {"both RGB byte orders count, in the device's order",
         "format RGB3\nsize 1280x720\nformat MJPG compressed\nsize 800x600\n"
         "format BGR3\nsize 640x480\n",
         {"1280x720", "640x480"},
         1},
        {"YUYV sizes win over motion JPEG sizes",
         "format MJPG compressed\nsize 1920x1080\nformat YUYV\nsize 640x480\n",
         {"640x480"},
         0},
        {"640x480 listed twice: the last one counts",
         "format YUYV\nsize 640x480 30\nsize 320x240\nsize 640x480 15\nsize 160x120\n",
         {"640x480", "320x240", "640x480", "160x120"},
         2},
        {"no 640x480: index 0",
         "format YUYV\nsize 320x240\nsize 800x600\n",
         {"320x240", "800x600"},
         0},
        {"at most 50 sizes", fiftyFive, first50, 0},
        {"a camera that only sends motion JPEG",
         "format MJPG compressed\nsize 1280x720\nsize 640x480\n",
         {"1280x720", "640x480"},
         1},
        {"a size range offers the usual sizes inside it and on its steps",
         "format YUYV\nrange 16x16 1280x720 8x8\n",
         {"160x120", "176x144", "320x240", "352x288", "640x360", "640x480", "800x600", "1280x720"},
         5},
        {"a size range that holds no usual size offers its largest",
         "format YUYV\nrange 100x100 150x150 2x2\n",
         {"150x150"},
         0},
        {"formats the program cannot use offer nothing",
         "format H264 compressed\nsize 640x480\n",
         {},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto capture = captureOn(replay(cameraNode(0, "Camera", c.formats)));
        ASSERT_EQ(capture->enumDevices(), 1);
        // Reset for each case, so that an expected 0, as for a list without 640x480 or an empty
        // one, has to be written by the call.
        int index640 = -1;
        EXPECT_EQ(capture->enumSizes("Camera", &index640), static_cast<int>(c.sizes.size()));
        EXPECT_EQ(sizeTexts(*capture), c.sizes);
        EXPECT_EQ(index640, c.index640);
        // The object must remember the same index that it handed out through the pointer.
        EXPECT_EQ(capture->sizeIndex640(), c.index640);
    }
}

TEST(DeviceCatalog, UnknownCameraEmptiesTheSizeList) {
    auto capture = captureOn(replay(cameraNode(0, "Camera",
                                               "format YUYV\nsize 320x240\n"
                                               "size 640x480\n")));
    capture->enumDevices();
    int index640 = -1;
    ASSERT_EQ(capture->enumSizes("Camera", &index640), 2);
    // Makes sure the index is not 0 beforehand; otherwise the reset checked below would prove
    // nothing.
    ASSERT_EQ(index640, 1);
    // An unknown name must not leave the previous camera's sizes behind: the count, the index and
    // the list all go back to empty.
    EXPECT_EQ(capture->enumSizes("Gone", &index640), 0);
    EXPECT_EQ(index640, 0);
    EXPECT_EQ(capture->sizeCount(), 0);
    // Asking beyond the end of the list gives a size of zero, not the 320x240 that stood there
    // before.
    EXPECT_EQ(capture->sizeAt(0).width, 0);
}
