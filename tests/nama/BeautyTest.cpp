// Retouching measured on the test portrait: the warps seen through the landmark model, the
// smoothing as lost fine detail, whitening and rosiness as colour on and off the skin.
#include "NamaTestSupport.h"

#include <funama.h>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace {

using namespace namatest;

const char *const kLevels[] = {"color_level",   "red_level",        "blur_level",  "cheek_thinning",
                               "eye_enlarging", "face_shape_level", "filter_level"};

class Beauty : public ::testing::Test {
protected:
    void SetUp() override {
        setUpTracker();
        fuResetTracking();
        for (const char *name : kLevels)
            fuItemSetParamd(m_beauty.handle(), name, 0.0);
        fuItemSetParamd(m_beauty.handle(), "face_shape_level", 1.0);
    }
    void set(const char *name, double value) {
        ASSERT_EQ(FU_OK, fuItemSetParamd(m_beauty.handle(), name, value)) << name;
    }
    cv::Mat retouch(const cv::Mat &frame, int frames = 6) {
        fuResetTracking();
        return render(frame, {m_beauty.handle()}, frames);
    }
    // Landmarks the model finds on a picture, from a fresh start.
    Face measure(const cv::Mat &frame) {
        fuResetTracking();
        render(frame, {m_prop.handle()}, 8);
        Face face;
        EXPECT_TRUE(firstFace(face));
        return face;
    }

    Item m_beauty{"face_beautification.bundle"};
    Item m_prop{"ColorCrown.bundle"};
};

double dist(const Face &f, int a, int b) {
    return std::hypot(f.points[2 * a] - f.points[2 * b], f.points[2 * a + 1] - f.points[2 * b + 1]);
}

// Lid-to-lid distance, averaged over both eyes.
double eyeOpening(const Face &f) {
    return (dist(f, 37, 41) + dist(f, 38, 40) + dist(f, 43, 47) + dist(f, 44, 46)) / 4.0;
}

// Width of the lower face between matching jaw points.
double jawWidth(const Face &f) {
    return (dist(f, 3, 13) + dist(f, 4, 12) + dist(f, 5, 11)) / 3.0;
}

TEST_F(Beauty, EyeEnlargingOpensTheEyesTheModelMeasures) {
    const cv::Mat frame = frameOf({1280, 720});
    const Face before = measure(frame);
    set("eye_enlarging", 1.0);
    const Face after = measure(retouch(frame));
    RecordProperty("eye_opening_ratio", std::to_string(eyeOpening(after) / eyeOpening(before)));
    EXPECT_GT(eyeOpening(after), 1.15 * eyeOpening(before))
        << eyeOpening(before) << " -> " << eyeOpening(after);
    // The rest of the face stays where it was.
    EXPECT_NEAR(jawWidth(before), jawWidth(after), 0.02 * jawWidth(before));
}

TEST_F(Beauty, CheekThinningNarrowsTheJawTheModelMeasures) {
    const cv::Mat frame = frameOf({1280, 720});
    const Face before = measure(frame);
    set("cheek_thinning", 1.0);
    const Face after = measure(retouch(frame));
    RecordProperty("jaw_width_ratio", std::to_string(jawWidth(after) / jawWidth(before)));
    EXPECT_LT(jawWidth(after), 0.95 * jawWidth(before))
        << jawWidth(before) << " -> " << jawWidth(after);
    EXPECT_NEAR(eyeOpening(before), eyeOpening(after), 0.1 * eyeOpening(before));
}

TEST_F(Beauty, LevelZeroAndShapeLevelZeroLeaveThePictureAlone) {
    const cv::Mat frame = frameOf({640, 480});
    EXPECT_EQ(0.0, cv::norm(retouch(frame), frame, cv::NORM_INF));
    set("eye_enlarging", 1.0);
    set("cheek_thinning", 1.0);
    set("face_shape_level", 0.0);
    EXPECT_EQ(0.0, cv::norm(retouch(frame), frame, cv::NORM_INF));
    // Half the shape level gives about half the effect.
    set("face_shape_level", 0.5);
    const Face before = measure(frame);
    const double half = jawWidth(measure(retouch(frame)));
    set("face_shape_level", 1.0);
    const double full = jawWidth(measure(retouch(frame)));
    EXPECT_LT(full, half);
    EXPECT_LT(half, jawWidth(before));
}

// Median absolute difference to a slightly blurred copy: the picture's finest detail. The
// median follows the texture that covers most of an area, not a highlight or a crease
// running through it, which smoothing is meant to keep.
double detail(const cv::Mat &grey, const cv::Rect &r) {
    cv::Mat level, blurred, diff;
    grey(r).convertTo(level, CV_32F);
    cv::GaussianBlur(level, blurred, cv::Size(0, 0), 1.2);
    cv::absdiff(level, blurred, diff);
    std::vector<float> values(diff.begin<float>(), diff.end<float>());
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

TEST_F(Beauty, SmoothingTakesFineDetailFromCheeksAndKeepsEyesAndMouth) {
    // At 640 x 480 the portrait is shown a little below its own size, so its freckles and
    // pores are still there to be measured.
    const cv::Mat frame = frameOf({640, 480});
    const Face f = measure(frame);
    const double s = f.pose[2];
    auto around = [&](cv::Point2f c, double halfWidth, double halfHeight) {
        return cv::Rect(static_cast<int>(c.x - halfWidth), static_cast<int>(c.y - halfHeight),
                        static_cast<int>(2 * halfWidth), static_cast<int>(2 * halfHeight));
    };
    // Cheeks: between the jaw, the nostril and the lower lid of each side.
    auto centroid = [&](int a, int b, int c) {
        return cv::Point2f((f.points[2 * a] + f.points[2 * b] + f.points[2 * c]) / 3,
                           (f.points[2 * a + 1] + f.points[2 * b + 1] + f.points[2 * c + 1]) / 3);
    };
    const struct {
        const char *what;
        cv::Rect area;
        bool skin;
    } regions[] = {
        {"left cheek", around(centroid(2, 31, 41), 0.3 * s, 0.3 * s), true},
        {"right cheek", around(centroid(14, 35, 46), 0.3 * s, 0.3 * s), true},
        {"left eye", around(meanPoint(f, 36, 41), 0.35 * s, 0.15 * s), false},
        {"right eye", around(meanPoint(f, 42, 47), 0.35 * s, 0.15 * s), false},
        {"mouth", around(meanPoint(f, 48, 59), 0.45 * s, 0.2 * s), false},
    };
    set("blur_level", 5.0);
    cv::Mat before, after;
    cv::cvtColor(toUpright(frame), before, cv::COLOR_BGR2GRAY);
    cv::cvtColor(toUpright(retouch(frame)), after, cv::COLOR_BGR2GRAY);
    for (const auto &r : regions) {
        const double ratio = detail(after, r.area) / detail(before, r.area);
        RecordProperty(std::string("detail_kept_") + r.what, std::to_string(ratio));
        if (r.skin)
            EXPECT_LT(ratio, 0.5) << r.what << " keeps " << ratio << " of its detail";
        else
            EXPECT_GT(ratio, 0.8) << r.what << " keeps " << ratio << " of its detail";
    }
}

TEST_F(Beauty, WhiteningAndRosinessWorkOnSkinMoreThanAnywhereElse) {
    const cv::Mat frame = frameOf({1280, 720});
    const Face f = measure(frame);
    const double s = f.pose[2];
    const cv::Point2f cheek((f.points[6] + f.points[62]) / 2, (f.points[7] + f.points[63]) / 2);
    const cv::Rect skin(cv::Point(cheek) - cv::Point(int(0.15 * s), int(0.15 * s)),
                        cv::Size(int(0.3 * s), int(0.3 * s)));
    const cv::Point2f top(f.anchors[0], f.anchors[1]);
    const cv::Rect hair(cv::Point(top) + cv::Point(-int(0.2 * s), int(0.2 * s)),
                        cv::Size(int(0.4 * s), int(0.3 * s)));
    const cv::Rect wall(900, 60, 120, 80); // the pale studio backdrop
    const cv::Mat original = toUpright(frame);

    set("color_level", 1.0);
    const cv::Mat white = toUpright(retouch(frame));
    auto lift = [&](const cv::Mat &out, const cv::Rect &r) {
        return cv::mean(out(r))[1] - cv::mean(original(r))[1]; // green follows brightness
    };
    EXPECT_GT(lift(white, skin), 12.0);
    EXPECT_GT(lift(white, skin), 2.0 * lift(white, wall));
    set("color_level", 0.0);

    set("red_level", 1.0);
    const cv::Mat rosy = toUpright(retouch(frame));
    auto redness = [](const cv::Mat &img, const cv::Rect &r) {
        const cv::Scalar m = cv::mean(img(r));
        return m[2] - m[1];
    };
    EXPECT_GT(redness(rosy, skin) - redness(original, skin), 6.0);
    EXPECT_LT(std::fabs(redness(rosy, hair) - redness(original, hair)), 1.5);
    EXPECT_LT(cv::norm(rosy(wall), original(wall), cv::NORM_INF), 1.0);
}

TEST_F(Beauty, ResultDoesNotDependOnWhatWasDrawnBefore) {
    // Buffers are kept between frames and reused at another frame size; nothing left in them
    // may show through.
    for (const char *name : {"blur_level", "red_level", "color_level", "eye_enlarging"})
        set(name, name[0] == 'b' ? 5.0 : 0.6);
    Item prop("ColorCrown.bundle"); // a prop that does not sway with the frame count
    const cv::Mat small = frameOf({640, 480});
    fuResetTracking();
    const cv::Mat first = render(small, {m_beauty.handle(), prop.handle()}, 6);
    render(noisy(frameOf({1280, 720}), 20.0, 5), {m_beauty.handle(), prop.handle()}, 6);
    fuResetTracking();
    const cv::Mat again = render(small, {m_beauty.handle(), prop.handle()}, 6);
    EXPECT_EQ(0.0, cv::norm(first, again, cv::NORM_INF));
}

TEST_F(Beauty, WithoutAFaceSkinColoursAreStillRetouched) {
    // A skin-coloured card and a blue card, with camera noise, and no face anywhere.
    cv::Mat picture(480, 640, CV_8UC3, cv::Scalar(200, 120, 60));
    picture(cv::Rect(0, 0, 320, 480)).setTo(cv::Scalar(150, 175, 220));
    const cv::Mat frame = noisy(toFrame(picture), 6.0, 3);
    set("blur_level", 5.0);
    set("color_level", 1.0);
    const cv::Mat out = toUpright(retouch(frame));
    EXPECT_EQ(0, fuIsTracking());
    const cv::Mat in = toUpright(frame);
    const cv::Rect skin(40, 40, 240, 400), blue(360, 40, 240, 400);
    cv::Mat inGrey, outGrey;
    cv::cvtColor(in, inGrey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(out, outGrey, cv::COLOR_BGR2GRAY);
    EXPECT_LT(detail(outGrey, skin), 0.6 * detail(inGrey, skin));
    EXPECT_GT(detail(outGrey, blue), 0.9 * detail(inGrey, blue));
    EXPECT_GT(cv::mean(out(skin))[1] - cv::mean(in(skin))[1], 10.0);
}

TEST_F(Beauty, SmoothingReachesEveryEdgeOfAnOddSizedPicture) {
    // The working picture is reached by halving, which needs even sides; odd ones must still
    // see their last row and column retouched like the rest, not left as a sharp seam.
    for (const cv::Size size : {cv::Size(643, 481), cv::Size(1283, 723)}) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const cv::Mat picture(size, CV_8UC3, cv::Scalar(150, 175, 220));
        const cv::Mat frame = noisy(toFrame(picture), 8.0, 11);
        set("blur_level", 5.0);
        const cv::Mat in = toUpright(frame), out = toUpright(retouch(frame));
        EXPECT_EQ(0, fuIsTracking());
        auto change = [&](const cv::Rect &strip) {
            cv::Mat diff;
            cv::absdiff(in(strip), out(strip), diff);
            return cv::mean(diff.reshape(1))[0];
        };
        const int w = size.width, h = size.height;
        const double inside = change(cv::Rect(w / 4, h / 4, w / 2, h / 2));
        ASSERT_GT(inside, 2.0) << "the noise is smoothed away inside";
        const struct {
            const char *edge;
            cv::Rect strip;
        } edges[] = {{"top row", cv::Rect(0, 0, w, 1)},
                     {"bottom row", cv::Rect(0, h - 1, w, 1)},
                     {"left column", cv::Rect(0, 0, 1, h)},
                     {"right column", cv::Rect(w - 1, 0, 1, h)}};
        for (const auto &e : edges)
            EXPECT_GT(change(e.strip), 0.5 * inside) << e.edge;
    }
}

TEST_F(Beauty, WithoutAFaceOrSkinSmoothingAndRosinessLeaveThePictureAlone) {
    // Blue and green cards with camera noise: nothing there is skin.
    cv::Mat picture(480, 640, CV_8UC3, cv::Scalar(200, 120, 60));
    picture(cv::Rect(0, 0, 320, 480)).setTo(cv::Scalar(90, 170, 70));
    const cv::Mat frame = noisy(toFrame(picture), 6.0, 5);
    set("blur_level", 5.0);
    set("red_level", 1.0);
    const cv::Mat out = retouch(frame);
    EXPECT_EQ(0, fuIsTracking());
    EXPECT_EQ(0.0, cv::norm(out, frame, cv::NORM_INF));
}

} // namespace
