// Colour looks and props seen in the pictures they produce.
#include "NamaTestSupport.h"

#include <funama.h>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace {

using namespace namatest;

// The order matters: TwelveLooksGiveTwelveDifferentPictures takes the last entry, index 11, to be
// the black and white one. "red tea" is spelt with a space; without it the name counts as unknown.
const char *const kLooks[] = {"slowlived",  "dry",    "HDR",   "pink",
                              "nature",     "delta",  "girly", "red tea",
                              "refreshing", "sakura", "abao",  "blackwhite"};

// Mean absolute difference per colour byte, over the whole picture. Alpha is left out: channel
// means of 3, 6 and 0 give 3, whatever the fourth is.
double meanDifference(const cv::Mat &a, const cv::Mat &b) {
    cv::Mat diff;
    cv::absdiff(a, b, diff);
    const cv::Scalar m = cv::mean(diff);
    return (m[0] + m[1] + m[2]) / 3.0;
}

class Looks : public ::testing::Test {
protected:
    // Both levels start at full because they multiply; a lower one on either item would weaken
    // every look.
    void SetUp() override {
        fuItemSetParamd(m_beauty.handle(), "filter_level", 1.0);
        fuItemSetParamd(m_looks.handle(), "filter_level", 1.0);
    }
    // The name stays set on the beauty item until the next call replaces it, while the look item's
    // own choice is not touched.
    cv::Mat look(const char *name) {
        fuItemSetParams(m_beauty.handle(), "filter_name", name);
        return render(m_frame, {m_looks.handle(), m_beauty.handle()});
    }
    Item m_looks{"HDR_01.bundle"};
    Item m_beauty{"face_beautification.bundle"};
    const cv::Mat m_frame = frameOf({640, 480});
};

TEST_F(Looks, TwelveLooksGiveTwelveDifferentPictures) {
    std::vector<cv::Mat> pictures;
    for (const char *name : kLooks) {
        pictures.push_back(look(name));
        EXPECT_GT(meanDifference(pictures.back(), m_frame), 3.0) << name;
    }
    // Starting j after i compares each pair once, 66 pairs for twelve looks.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        for (std::size_t j = i + 1; j < pictures.size(); ++j)
            EXPECT_GT(meanDifference(pictures[i], pictures[j]), 2.0)
                << kLooks[i] << " / " << kLooks[j];
    }
    // Black and white has no colour left.
    cv::Mat channels[4];
    // Blue is compared with red, which are equal in a pure grey; three levels are left for
    // rounding.
    cv::split(pictures[11], channels);
    EXPECT_LE(cv::norm(channels[0], channels[2], cv::NORM_INF), 3.0);
}

TEST_F(Looks, UnknownOrEmptyNamesDrawNature) {
    const cv::Mat nature = look("nature");
    EXPECT_EQ(0.0, cv::norm(look("vintage"), nature, cv::NORM_INF));
    EXPECT_EQ(0.0, cv::norm(look("redtea"), nature, cv::NORM_INF)); // the catalogue spelling
    EXPECT_EQ(0.0, cv::norm(look(""), nature, cv::NORM_INF));
}

TEST_F(Looks, FilterLevelWeighsTheLook) {
    const cv::Mat full = look("blackwhite");
    fuItemSetParamd(m_looks.handle(), "filter_level", 0.0);
    EXPECT_EQ(0.0, cv::norm(look("blackwhite"), m_frame, cv::NORM_INF));
    fuItemSetParamd(m_looks.handle(), "filter_level", 1.0);
    // The look item is back at 1.0, so the product is 1.0 x 0.5, half the look.
    fuItemSetParamd(m_beauty.handle(), "filter_level", 0.5); // the two levels multiply
    const cv::Mat half = look("blackwhite");
    const double toFull = meanDifference(half, full), toNone = meanDifference(half, m_frame);
    // At half weight the picture should lie as far from the full look as from the bare frame. The
    // gap may be a quarter of the sum: distances of 10 and 6 differ by 4 and just pass.
    EXPECT_NEAR(toFull, toNone, 0.25 * (toFull + toNone));
}

// The look item drawn without the beauty item starts with nature and then follows its own
// filter_name.
TEST_F(Looks, LookItemAloneDrawsItsOwnChoice) {
    EXPECT_EQ(0.0, cv::norm(render(m_frame, {m_looks.handle()}), look("nature"), cv::NORM_INF));
    fuItemSetParams(m_looks.handle(), "filter_name", "pink");
    EXPECT_EQ(0.0, cv::norm(render(m_frame, {m_looks.handle()}), look("pink"), cv::NORM_INF));
}

// Where a prop drew: the pixels it changed, as a bounding box in the upright picture.
cv::Rect drawnArea(const cv::Mat &withProp, const cv::Mat &without) {
    cv::Mat diff, grey, mask;
    cv::absdiff(toUpright(withProp), toUpright(without), diff);
    cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
    // Changes of up to 10 grey levels are ignored. If nothing exceeds that, the mask is empty and
    // so is the rectangle.
    cv::threshold(grey, mask, 10, 255, cv::THRESH_BINARY);
    return cv::boundingRect(mask);
}

TEST(Props, EveryPropDrawsItsOwnArtOnTheHead) {
    setUpTracker();
    const char *const props[] = {"BeagleDog", "ColorCrown",    "Deer",    "HappyRabbi", "hartshorn",
                                 "Mood",      "PrincessCrown", "tiara",   "YellowEar",  "item0204",
                                 "item0208",  "item0210",      "item0501"};
    const Placement p{1280, 720};
    const cv::Mat frame = frameOf(p);
    std::vector<cv::Mat> drawn;
    for (const char *name : props) {
        // Forgetting the face makes every prop start from the same state; the eight frames below
        // give the tracker time to find it again.
        fuResetTracking();
        Item prop(std::string(name) + ".bundle");
        drawn.push_back(render(frame, {prop.handle()}, 8));
        Face face;
        ASSERT_TRUE(firstFace(face)) << name;
        const cv::Rect area = drawnArea(drawn.back(), frame);
        EXPECT_GT(area.area(), 2000) << name;
        // Around the head: within three face scales of the eyes.
        const cv::Point2f centre(area.x + area.width / 2.0f, area.y + area.height / 2.0f);
        // The pose holds the position in its first two values and the scale in the third: a scale
        // of 50 allows the centre to be up to 150 pixels away.
        EXPECT_LT(cv::norm(centre - cv::Point2f(face.pose[0], face.pose[1])), 3.0 * face.pose[2])
            << name;
    }
    // The limit is low because the mean runs over all 1280 x 720 pixels, most of them alike: 0.2
    // equals a difference of 50 levels on about 3,700 pixels.
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        for (std::size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_GT(meanDifference(drawn[i], drawn[j]), 0.2) << props[i] << " / " << props[j];
    }
}

TEST(Props, PropMovesAndScalesWithTheFace) {
    setUpTracker();
    Item prop("ColorCrown.bundle");
    Placement base{1280, 720};
    fuResetTracking();
    const cv::Rect at = drawnArea(render(frameOf(base), {prop.handle()}, 8), frameOf(base));
    Placement moved = base;
    moved.shiftX = 40;
    moved.shiftY = 20;
    // Tracking is not reset here, so the prop has to follow the face across the jump within eight
    // frames.
    const cv::Rect shifted = drawnArea(render(frameOf(moved), {prop.handle()}, 8), frameOf(moved));
    EXPECT_NEAR(at.x + 40, shifted.x, 2);
    EXPECT_NEAR(at.y + 20, shifted.y, 2);
    EXPECT_NEAR(at.width, shifted.width, 2);

    Placement smaller = base;
    smaller.scale = 0.75;
    // The face changes size here, so it is searched for afresh instead of being followed from the
    // larger one.
    fuResetTracking();
    const cv::Rect small =
        drawnArea(render(frameOf(smaller), {prop.handle()}, 8), frameOf(smaller));
    EXPECT_NEAR(0.75, static_cast<double>(small.width) / at.width, 0.05);
}

} // namespace
