// Saving the published 640 x 480 picture as a photo.
#include "CaptureTestSupport.h"
#include "platform/SharedMemory.h"

#include <cstdlib>
#include <cstring>
#include <opencv2/imgcodecs.hpp>

using namespace capturetest;

namespace {

// Falls back to /tmp only when VH_TEST_SCRATCH is unset; a variable that is set but empty gives a
// path in the root folder. The folder has to exist already, since nothing here creates it.
std::string scratch(const std::string &name) {
    const char *folder = std::getenv("VH_TEST_SCRATCH");
    return std::string(folder ? folder : "/tmp") + "/" + name;
}

} // namespace

TEST(Snapshot, SavesTheFeedUprightAndLeavesItAsItWas) {
    platform::NamedSharedMemory feed;
    ASSERT_EQ(feed.openOrCreate("MYSHARE", 921600), 0);
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            const ReplayColour c = ReplayFrames::colourAt(x, y, 640, 480);
            unsigned char *p = feed.data() + ((479 - y) * 640 + x) * 3; // stored bottom-up
            // Row 0 lands in the last stored row: (479 - 0) * 640 * 3 = 919680, which is one row
            // of 1920 bytes short of the 921600 in the mapping.
            p[0] = c.blue, p[1] = c.green, p[2] = c.red;
        }
    }
    // A copy rather than a pointer, so the memcmp further down would notice if saving the photo
    // had turned the picture upright in place.
    const std::vector<unsigned char> before(feed.data(), feed.data() + 921600);

    auto capture = captureOn(replay(""));
    const std::string path = scratch("photo.png");
    ASSERT_EQ(capture->snapToFile(path), 0);
    const cv::Mat photo = cv::imread(path, cv::IMREAD_COLOR);
    ASSERT_EQ(photo.cols, 640);
    ASSERT_EQ(photo.rows, 480);
    // imread returns pixels in blue, green, red order. PNG loses nothing, so the colours are
    // compared exactly.
    const auto expectColour = [&](int x, int y, ReplayColour c) {
        const cv::Vec3b p = photo.at<cv::Vec3b>(y, x);
        EXPECT_EQ(p, cv::Vec3b(c.blue, c.green, c.red)) << x << "," << y;
    };
    expectColour(0, 0, ReplayFrames::kTopLeft);
    expectColour(639, 0, ReplayFrames::kTopRight);
    expectColour(0, 479, ReplayFrames::kBottomLeft);
    expectColour(639, 479, ReplayFrames::kBottomRight);
    EXPECT_EQ(std::memcmp(before.data(), feed.data(), before.size()), 0);

    // A second photo reuses the mapping and sees later pictures.
    std::memset(feed.data(), 0, 921600);
    ASSERT_EQ(capture->snapToFile(path), 0);
    EXPECT_EQ(cv::imread(path, cv::IMREAD_COLOR).at<cv::Vec3b>(0, 0), cv::Vec3b(0, 0, 0));

    EXPECT_EQ(capture->snapToFile(scratch("missing/folder/photo.png")), -1);
    platform::NamedSharedMemory::unlink("MYSHARE");
}
