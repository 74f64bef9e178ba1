/*
 * Plays short picture sequences through a filter chain and reads single pixels back to see which
 * frame was drawn and where. The fixture writes the pictures, add() installs the overlay and waits
 * for its pictures, and shown() draws it onto a new grey frame at a chosen time. Playback time is
 * counted from the first timestamp drawn, so the order of the shown() calls within a test matters.
 * The timing formula and the picture cache are also tested directly.
 */
#include "OverlayFilter.h"
#include "EffectManager.h"
#include "PictureCache.h"
#include "TestFrame.h"

#include <opencv2/imgcodecs.hpp>

#include <fstream>
#include <gtest/gtest.h>

namespace {

class Overlay : public ::testing::Test {
protected:
    void SetUp() override {
        folder = scratchFolder();
        // Three 20 x 10 frames: opaque red, opaque green, and blue at half opacity.
        const cv::Scalar colours[] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 128}};
        for (int i = 0; i < 3; ++i) {
            frames[i] = folder + "/f" + std::to_string(i) + ".png";
            // cv::Mat takes rows before columns, so 10, 20 gives a picture 20 wide and 10 high.
            // The scalars are in blue, green, red, alpha order.
            cv::imwrite(frames[i], cv::Mat(10, 20, CV_8UC4, colours[i]));
        }
    }
    EM::EffectManager m_chain;

    void add(const EM::ParamMap &params) {
        auto *manager = &m_chain;
        manager->AddFilter("pendant", "OverlayFilter", params);
        // Drawing before the pictures are in would make the first colour depend on timing, so the
        // wait belongs to adding. Ref() has to be cast because waitForPictures() is called on the
        // overlay type.
        dynamic_cast<EM::OverlayFilter *>(manager->Ref("pendant"))->waitForPictures();
    }
    // Colour at the overlay's top-left corner (upright) in a grey bottom-up frame.
    std::uint32_t shown(std::uint32_t timestamp, int x = 0, int y = 0) {
        TestFrame frame(640, 480, EM::kRowsBottomUp, 100, 100, 100);
        frame.image.timestamp = timestamp;
        m_chain.DoFilter(frame.image);
        return frame.rgb(x, y);
    }
    std::string list() const { return frames[0] + "," + frames[1] + "," + frames[2] + ","; }

    std::string folder;
    std::string frames[3];
};

constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kGrey = 0x646464;
// Half-opaque blue over grey 100: blue 100 + (255 - 100) * 128 / 255, red and green 100 * 127 /
// 255.
constexpr std::uint32_t kBlueOverGrey = (50u << 16) | (50u << 8) | 178u;

} // namespace

TEST_F(Overlay, FramesAdvanceWithTheTimestampAndPauseBeforeRepeating) {
    // Three frames at 10 per second take 300 ms and the delay adds 300, so a cycle lasts 600 ms
    // from the first draw at 1000. At 1550 the pause still holds the last frame; at 1600 the cycle
    // begins again.
    add({{"pictures", list()}, {"fps", "10"}, {"loop", "true"}, {"delay", "300"}});
    struct Case {
        std::uint32_t ms;
        std::uint32_t colour;
    } cases[] = {{1000, kRed},          {1099, kRed}, {1100, kGreen}, {1200, kBlueOverGrey},
                 {1550, kBlueOverGrey}, {1600, kRed}, {1700, kGreen}};
    for (const Case &c : cases)
        EXPECT_EQ(shown(c.ms), c.colour) << c.ms;
}

TEST_F(Overlay, WithoutLoopTheLastFrameStays) {
    add({{"pictures", list()}, {"fps", "20"}, {"loop", "false"}});
    EXPECT_EQ(shown(0), kRed);
    EXPECT_EQ(shown(50), kGreen);
    EXPECT_EQ(shown(100000), kBlueOverGrey);
}

TEST_F(Overlay, PositionInThousandthsWithClipping) {
    // 500 thousandths of 640 x 480 is (320, 240), so the 20 x 10 picture covers columns 320 to 339
    // and rows 240 to 249. The checks sit on both sides of those edges.
    add({{"pictures", frames[0] + ","}, {"pos_x", "500"}, {"pos_y", "500"}});
    EXPECT_EQ(shown(0, 320, 240), kRed);
    EXPECT_EQ(shown(0, 339, 249), kRed);
    EXPECT_EQ(shown(0, 340, 240), kGrey);
    EXPECT_EQ(shown(0, 319, 240), kGrey);

    // 640 * -20 / 1000 is -12.8, cut to -12, and 480 * 995 / 1000 is 477.6, cut to 477.
    add({{"pictures", frames[0] + ","}, {"pos_x", "-20"}, {"pos_y", "995"}});
    // 12 px off the left edge, 3 rows above the bottom: only an 8 x 3 corner shows.
    EXPECT_EQ(shown(0, 0, 479), kRed);
    EXPECT_EQ(shown(0, 7, 477), kRed);
    EXPECT_EQ(shown(0, 8, 477), kGrey);
    EXPECT_EQ(shown(0, 7, 476), kGrey);
}

TEST_F(Overlay, UnreadableFilesAreLeftOutOfTheSequence) {
    const std::string corrupt = folder + "/corrupt.png";
    std::ofstream(corrupt) << "\x89PNG\r\n\x1a\nnot really";
    // Loop and delay are not given, so green at 200 ms also shows their defaults: the sequence
    // repeats, without a pause.
    add({{"pictures", folder + "/missing.png," + corrupt + "," + frames[1] + "," + frames[0] + ","},
         {"fps", "abc"}});
    // Two frames remain, at the default 10 per second.
    EXPECT_EQ(shown(0), kGreen);
    EXPECT_EQ(shown(100), kRed);
    EXPECT_EQ(shown(200), kGreen);
}

TEST_F(Overlay, ReplacingThePictureListRestartsTheSequence) {
    add({{"pictures", list()}, {"fps", "10"}});
    EXPECT_EQ(shown(5000), kRed);
    EXPECT_EQ(shown(5100), kGreen);
    auto *filter = m_chain.Ref("pendant");
    filter->SetParam({{"pictures", frames[1] + "," + frames[0] + ","}});
    dynamic_cast<EM::OverlayFilter *>(filter)->waitForPictures();
    EXPECT_EQ(shown(9000), kGreen);
    EXPECT_EQ(shown(9100), kRed);
}

TEST(OverlayTiming, FrameAt) {
    // With 7 frames at 10 per second and a 1000 ms delay the cycle is 1700 ms, so 1699 still gives
    // frame 6 and 1700 gives 0. The largest 32-bit time must not overflow: the cycle is 10000 +
    // 3000 ms, 4294967295 leaves 1295 after whole cycles, and that is frame 12.
    struct Case {
        std::uint32_t ms;
        std::size_t count;
        int fps;
        bool loop;
        int delay;
        std::size_t frame;
    } cases[] = {
        {0, 7, 10, true, 1000, 0},    {699, 7, 10, true, 1000, 6},
        {700, 7, 10, true, 1000, 6},  {1699, 7, 10, true, 1000, 6},
        {1700, 7, 10, true, 1000, 0}, {350, 7, 10, true, 0, 3},
        {700, 7, 10, true, 0, 0},     {9999, 7, 10, false, 0, 6},
        {123, 1, 10, true, 0, 0},     {4294967295u, 100, 10, true, 3000, 12},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EM::OverlayFilter::frameAt(c.ms, c.count, c.fps, c.loop, c.delay), c.frame)
            << c.ms;
}

TEST_F(Overlay, CacheDropsOnlyPicturesNoOverlayUses) {
    auto &cache = EM::PictureCache::instance();
    // A zero budget first drops what nobody holds, so the baseline is not disturbed by pictures
    // left from earlier tests.
    cache.setBudget(0);
    const std::size_t before = cache.bytes();
    {
        auto held = cache.get(frames[0]);
        ASSERT_TRUE(held);
        cache.get(frames[1]); // released at once
        cache.setBudget(0);
        EXPECT_EQ(cache.bytes(), before + 20 * 10 * 4) << "only the held picture stays";
        EXPECT_EQ(cache.get(frames[0]).get(), held.get()) << "found again, not decoded again";
    }
    cache.setBudget(0);
    EXPECT_EQ(cache.bytes(), before);
    // The cache is shared by the whole process, so a zero budget would carry over into later
    // tests.
    cache.setBudget(96u << 20);
}
