// Face tracking on pictures harder than the clean portrait, made from it: a blurred still, a
// still in dim, noisy light, a rolled head, and a hand held over one eye for a moment.
#include "NamaTestSupport.h"

#include <funama.h>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>

namespace {

using namespace namatest;

// Pupils, nose tip and chin of the portrait in its own 512 x 512 pixels (see TrackingTest).
const struct Mark {
    const char *what;
    int first, last;
    cv::Point2f at;
} kMarks[] = {
    {"picture-left eye", 36, 41, {203, 101}},
    {"picture-right eye", 42, 47, {247, 103}},
    {"nose tip", 30, 30, {224, 125}},
    {"chin", 8, 8, {224, 177}},
};

// Where a portrait point lands in a 640 x 480 frame with the portrait turned by `roll`.
cv::Point2f inFrame(cv::Point2f portraitPoint, double rollDegrees) {
    const double k = 480.0 / 512.0, a = rollDegrees * CV_PI / 180.0;
    const cv::Point2d d = (cv::Point2d(portraitPoint) - cv::Point2d(256, 256)) * k;
    const cv::Point2d turned(d.x * std::cos(a) - d.y * std::sin(a),
                             d.x * std::sin(a) + d.y * std::cos(a));
    return cv::Point2f(cv::Point2d(80 + 240, 240) + turned);
}

double rms(const float *a, const float *b, int n) {
    double sum = 0;
    for (int i = 0; i < n; ++i)
        sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(2.0 * sum / n);
}

class HardPictureTracking : public ::testing::Test {
protected:
    void SetUp() override {
        setUpTracker();
        fuResetTracking();
    }
    Item m_prop{"ColorCrown.bundle"};
    std::vector<int> items() const { return {m_prop.handle()}; }
};

TEST_F(HardPictureTracking, StillFacesGiveStillAnchorsAndLandmarksOnTheFace) {
    const struct {
        const char *name;
        double blur, gain, noise, roll;
    } cases[] = {
        {"blurred", 3.0, 1.0, 2.0, 0.0},
        {"dim and noisy", 0.0, 0.45, 4.0, 0.0},
        {"rolled left", 0.0, 1.0, 2.0, -25.0},
        {"rolled right", 0.0, 1.0, 2.0, 25.0},
    };
    for (const auto &c : cases) {
        fuResetTracking();
        Placement p{640, 480};
        p.rollDegrees = c.roll;
        cv::Mat upright = uprightPicture(p);
        if (c.blur > 0)
            cv::GaussianBlur(upright, upright, cv::Size(0, 0), c.blur);
        upright.convertTo(upright, -1, c.gain);
        const cv::Mat still = toFrame(upright);
        render(noisy(still, c.noise, 1), items(), 15);
        Face previous, face;
        ASSERT_TRUE(firstFace(previous)) << c.name;
        double sum = 0;
        const int frames = 40;
        for (int f = 0; f < frames; ++f) {
            render(noisy(still, c.noise, 100 + f), items());
            ASSERT_TRUE(firstFace(face)) << c.name << ": face lost at frame " << f;
            const double step = rms(face.anchors, previous.anchors, 16);
            sum += step * step;
            previous = face;
        }
        const double jitter = std::sqrt(sum / frames);
        RecordProperty(std::string("anchors_rms_px_") + c.name, std::to_string(jitter));
        EXPECT_LE(jitter, 0.3) << c.name;
        for (const Mark &m : kMarks) {
            const cv::Point2f at = meanPoint(face, m.first, m.last);
            // Five portrait pixels, as on the clean portrait.
            EXPECT_LT(cv::norm(at - inFrame(m.at, c.roll)), 5.0 * 480 / 512)
                << c.name << " " << m.what << " at " << at;
        }
    }
}

TEST_F(HardPictureTracking, FaceIsKeptUnderAHandOverOneEyeAndFoundAgainAfter) {
    const cv::Mat upright = uprightPicture({640, 480});
    const cv::Point2f eye = inFrame(kMarks[0].at, 0);
    cv::Mat covered = upright.clone();
    covered(cv::Rect(cvRound(eye.x - 27), cvRound(eye.y - 23), 54, 46))
        .setTo(cv::Scalar(110, 140, 190));
    const cv::Mat clear = toFrame(upright), hand = toFrame(covered);
    render(noisy(clear, 2.0, 1), items(), 15);
    Face before, face;
    ASSERT_TRUE(firstFace(before));
    // A second of hand at twenty frames a second.
    for (int f = 0; f < 20; ++f) {
        render(noisy(hand, 2.0, 10 + f), items());
        ASSERT_TRUE(firstFace(face)) << "face dropped under the hand at frame " << f;
        // The crown stays on the head: within a tenth of the eye distance.
        EXPECT_LT(cv::norm(cv::Point2f(face.anchors[0], face.anchors[1]) -
                           cv::Point2f(before.anchors[0], before.anchors[1])),
                  0.1 * before.pose[2])
            << "frame " << f;
    }
    for (int f = 0; f < 10; ++f) {
        render(noisy(clear, 2.0, 40 + f), items());
        ASSERT_TRUE(firstFace(face)) << "face lost after the hand at frame " << f;
    }
    for (const Mark &m : kMarks) {
        EXPECT_LT(cv::norm(meanPoint(face, m.first, m.last) - inFrame(m.at, 0)), 5.0)
            << m.what << " after the hand";
    }
}

} // namespace
