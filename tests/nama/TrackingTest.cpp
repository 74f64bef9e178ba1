// Face tracking measured on the test portrait: where the landmarks land, how they follow a
// moving face, and how still they stay on a still one.
#include "NamaTestSupport.h"
#include "TrackerModels.h"

#include <funama.h>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

using namespace namatest;

class Tracking : public ::testing::Test {
protected:
    void SetUp() override {
        setUpTracker();
        fuResetTracking();
    }
    // A prop makes the library follow faces; its art does not matter here.
    Item m_prop{"ColorCrown.bundle"};
    std::vector<int> items() const { return {m_prop.handle()}; }

    // Tracks `frames` frames of the picture and returns the first face.
    Face track(const cv::Mat &frame, int frames) {
        render(frame, items(), frames);
        Face face;
        EXPECT_TRUE(firstFace(face));
        return face;
    }
};

// Landmarks in the portrait's own 512 x 512 pixels.
cv::Point2f toPortrait(const Placement &p, cv::Point2f point) {
    const double side = p.height * p.scale;
    const double x0 = (p.width - side) / 2 + p.shiftX, y0 = (p.height - side) / 2 + p.shiftY;
    return cv::Point2f(static_cast<float>((point.x - x0) * 512.0 / side),
                       static_cast<float>((point.y - y0) * 512.0 / side));
}

TEST_F(Tracking, LandmarksSitOnTheFaceAtBothFrameSizes) {
    // Pupils, nose tip and chin of the portrait, in its own pixels, read off the picture
    // enlarged six times.
    const struct {
        const char *what;
        int first, last;
        cv::Point2f expected;
    } marks[] = {
        {"picture-left eye", 36, 41, {203, 101}},
        {"picture-right eye", 42, 47, {247, 103}},
        {"nose tip", 30, 30, {224, 125}},
        {"chin", 8, 8, {224, 177}},
    };
    for (const Placement p : {Placement{640, 480}, Placement{1280, 720}}) {
        fuResetTracking();
        const Face face = track(frameOf(p), 10);
        ASSERT_EQ(1, fuIsTracking()) << p.width;
        for (const auto &m : marks) {
            const cv::Point2f at = toPortrait(p, meanPoint(face, m.first, m.last));
            EXPECT_LT(cv::norm(at - m.expected), 5.0)
                << p.width << "x" << p.height << " " << m.what << " at " << at;
        }
    }
}

TEST_F(Tracking, FaceMovedFortyPixelsRightGivesLandmarksFortyPixelsRight) {
    for (const Placement base : {Placement{640, 480}, Placement{1280, 720}}) {
        Placement moved = base;
        moved.shiftX = 40;
        fuResetTracking();
        const Face before = track(frameOf(base), 10);
        // Followed across the jump...
        const Face followed = track(frameOf(moved), 10);
        // ...and found afresh.
        fuResetTracking();
        const Face fresh = track(frameOf(moved), 10);
        for (const Face *after : {&followed, &fresh}) {
            cv::Point2f shift(0, 0);
            for (int i = 0; i < 68; ++i)
                shift += cv::Point2f(after->points[2 * i] - before.points[2 * i],
                                     after->points[2 * i + 1] - before.points[2 * i + 1]);
            shift /= 68.0f;
            EXPECT_NEAR(40.0, shift.x, 2.0)
                << base.width << (after == &fresh ? " fresh" : " followed");
            EXPECT_NEAR(0.0, shift.y, 2.0) << base.width;
        }
    }
}

double anchorJitter(int width, int height, double &rawJitter) {
    const cv::Mat still = frameOf({width, height});
    Item prop("ColorCrown.bundle");
    const std::vector<int> items = {prop.handle()};
    render(noisy(still, 2.0, 1), items, 15);
    Face previous;
    float previousRaw[136];
    EXPECT_TRUE(firstFace(previous));
    fuGetFaceInfo(0, "landmarks_raw", previousRaw, 136);
    double anchorSum = 0, rawSum = 0;
    int anchorCount = 0, rawCount = 0;
    for (int frame = 0; frame < 60; ++frame) {
        render(noisy(still, 2.0, 100 + frame), items);
        Face face;
        float raw[136];
        if (!firstFace(face) || fuGetFaceInfo(0, "landmarks_raw", raw, 136) != 136) {
            ADD_FAILURE() << "face lost on a still picture";
            return 1e9;
        }
        for (int a = 0; a < 8; ++a) {
            const double dx = face.anchors[2 * a] - previous.anchors[2 * a];
            const double dy = face.anchors[2 * a + 1] - previous.anchors[2 * a + 1];
            anchorSum += dx * dx + dy * dy;
            ++anchorCount;
        }
        for (int i = 0; i < 68; ++i) {
            const double dx = raw[2 * i] - previousRaw[2 * i];
            const double dy = raw[2 * i + 1] - previousRaw[2 * i + 1];
            rawSum += dx * dx + dy * dy;
            ++rawCount;
        }
        previous = face;
        std::copy(raw, raw + 136, previousRaw);
    }
    rawJitter = std::sqrt(rawSum / rawCount);
    return std::sqrt(anchorSum / anchorCount);
}

TEST_F(Tracking, PropAnchorsStayStillOnAStillFaceWithCameraNoise) {
    for (const Placement p : {Placement{640, 480}, Placement{1280, 720}}) {
        fuResetTracking();
        double raw = 0;
        const double anchors = anchorJitter(p.width, p.height, raw);
        RecordProperty("anchors_rms_px_" + std::to_string(p.width), std::to_string(anchors));
        RecordProperty("raw_rms_px_" + std::to_string(p.width), std::to_string(raw));
        EXPECT_LE(anchors, 0.3) << p.width << ": anchors move " << anchors << " px RMS, raw "
                                << "landmarks " << raw;
        // The smoothing, not a quiet picture, is what keeps them still.
        EXPECT_LT(anchors, 0.5 * raw) << p.width;
    }
}

TEST_F(Tracking, AnchorsFollowAMovingFaceWithoutLagging) {
    const Placement start{1280, 720};
    track(frameOf(start), 15);
    Face face;
    ASSERT_TRUE(firstFace(face));
    const cv::Point2f top0(face.anchors[0], face.anchors[1]);
    const int step = 4; // pixels per frame, a brisk head movement
    for (int frame = 1; frame <= 12; ++frame) {
        Placement p = start;
        p.shiftX = step * frame;
        render(frameOf(p), items());
        ASSERT_TRUE(firstFace(face));
        EXPECT_NEAR(top0.x + step * frame, face.anchors[0], 2.5) << "frame " << frame;
    }
    Placement stopped = start;
    stopped.shiftX = step * 12;
    render(frameOf(stopped), items(), 4);
    ASSERT_TRUE(firstFace(face));
    EXPECT_NEAR(top0.x + step * 12, face.anchors[0], 0.6);
    EXPECT_NEAR(top0.y, face.anchors[1], 0.6);
}

TEST_F(Tracking, TiltedHeadGivesItsRoll) {
    auto rollOf = [&](double degrees, cv::Point2f &left, cv::Point2f &right) {
        fuResetTracking();
        Placement p{1280, 720};
        p.rollDegrees = degrees;
        const Face face = track(frameOf(p), 12);
        EXPECT_EQ(1, fuIsTracking()) << degrees;
        left = meanPoint(face, 36, 41);
        right = meanPoint(face, 42, 47);
        return face.pose[3] * 180.0 / CV_PI;
    };
    cv::Point2f l0, r0;
    // The portrait's own eye line leans a few degrees; turning adds to that.
    const double upright = rollOf(0, l0, r0);
    for (const double degrees : {-15.0, 15.0}) {
        cv::Point2f left, right;
        EXPECT_NEAR(upright + degrees, rollOf(degrees, left, right), 1.5) << degrees;
        const double line = std::atan2(right.y - left.y, right.x - left.x) * 180.0 / CV_PI;
        EXPECT_NEAR(upright + degrees, line, 1.5) << degrees;
    }
}

TEST_F(Tracking, TwoFacesAreFollowedAtOnce) {
    // Two copies of the portrait side by side, each cropped to 640 x 720.
    const cv::Mat one = uprightPicture({720, 720});
    cv::Mat both(720, 1280, CV_8UC3);
    one(cv::Rect(40, 0, 640, 720)).copyTo(both(cv::Rect(0, 0, 640, 720)));
    one(cv::Rect(40, 0, 640, 720)).copyTo(both(cv::Rect(640, 0, 640, 720)));
    // Searching every scale of a 1280 x 720 picture takes a few dozen frames.
    render(toFrame(both), items(), 60);
    ASSERT_EQ(2, fuIsTracking());
    float a[4], b[4];
    ASSERT_EQ(4, fuGetFaceInfo(0, "pose", a, 4));
    ASSERT_EQ(4, fuGetFaceInfo(1, "pose", b, 4));
    EXPECT_NEAR(640.0, std::fabs(a[0] - b[0]), 3.0);
    EXPECT_NEAR(a[1], b[1], 2.0);
}

TEST_F(Tracking, ASecondFaceThatComesWhileOneIsFollowedIsFound) {
    const cv::Mat one = uprightPicture({720, 720});
    cv::Mat alone(720, 1280, CV_8UC3, cv::Scalar(90, 120, 150));
    one(cv::Rect(40, 0, 640, 720)).copyTo(alone(cv::Rect(0, 0, 640, 720)));
    cv::Mat both = alone.clone();
    one(cv::Rect(40, 0, 640, 720)).copyTo(both(cv::Rect(640, 0, 640, 720)));
    render(noisy(toFrame(alone), 2.0, 5), items(), 60);
    ASSERT_EQ(1, fuIsTracking());
    // The search slows down while the first face is followed steadily, but still passes over
    // every scale of the picture.
    const cv::Mat frame = noisy(toFrame(both), 2.0, 6);
    int frames = 0;
    while (fuIsTracking() < 2 && frames < 600) {
        render(frame, items());
        ++frames;
    }
    EXPECT_EQ(2, fuIsTracking()) << "after " << frames << " frames";
}

TEST_F(Tracking, BadgesAndFlagsAreNotTakenForFaces) {
    // Long enough for the search to pass over every scale of the picture several times; the
    // mission badge on the suit and the flag look a little like faces to the detector.
    const cv::Mat frame = frameOf({640, 480});
    for (int i = 0; i < 150; ++i) {
        render(frame, items());
        ASSERT_EQ(1, fuIsTracking()) << "frame " << i;
    }
}

TEST_F(Tracking, NoFaceMeansNoPropAndAFaceThatLeavesIsDropped) {
    cv::Mat empty(480, 640, CV_8UC3, cv::Scalar(90, 120, 150));
    const cv::Mat emptyFrame = noisy(toFrame(empty), 2.0, 7);
    const cv::Mat drawn = render(emptyFrame, items(), 20);
    EXPECT_EQ(0, fuIsTracking());
    EXPECT_EQ(0.0, cv::norm(drawn, emptyFrame, cv::NORM_INF));

    track(frameOf({640, 480}), 10);
    ASSERT_EQ(1, fuIsTracking());
    render(emptyFrame, items(), 15);
    EXPECT_EQ(0, fuIsTracking());
}

TEST_F(Tracking, AFaceThatComesAfterALongEmptySpellIsFound) {
    // Long enough for the search to have slowed down to its pace for empty pictures.
    cv::Mat empty(480, 640, CV_8UC3, cv::Scalar(90, 120, 150));
    render(noisy(toFrame(empty), 2.0, 9), items(), 120);
    EXPECT_EQ(0, fuIsTracking());
    // Every scale of a 640 x 480 picture is searched within a few dozen frames even so.
    track(frameOf({640, 480}), 45);
    EXPECT_EQ(1, fuIsTracking());
}

TEST(TrackerModelsCache, SameBundleGivesTheLoadedModelsBack) {
    const std::vector<char> bytes = readAsset("v3.bundle");
    std::string error;
    const auto first = nama::loadTrackerModels(bytes.data(), bytes.size(), error);
    ASSERT_TRUE(first) << error;
    const auto second = nama::loadTrackerModels(bytes.data(), bytes.size(), error);
    EXPECT_EQ(first.get(), second.get());
}

} // namespace
