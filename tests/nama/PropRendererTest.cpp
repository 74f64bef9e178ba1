// Drawing a sticker picture passes over the blocks that only receive transparent pixels and
// blends in vector registers; the result must match a plain warp of the whole picture laid
// over the frame pixel by pixel, for turned, scaled and cut-off placements, and the frame's
// alpha and the pixels beside the picture stay untouched.
#include "PropRenderer.h"
#include "AlphaCoverage.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// Two soft opaque blobs far apart with transparent picture between and around them, made
// premultiplied, and a lone half-transparent dot; colours of every level next to each other.
cv::Mat stickerPicture() {
    cv::Mat picture(180, 400, CV_8UC4, cv::Scalar::all(0));
    cv::RNG rng(3);
    cv::Mat colour(picture.size(), CV_8UC3);
    rng.fill(colour, cv::RNG::UNIFORM, 0, 256);
    cv::Mat alpha(picture.size(), CV_8UC1, cv::Scalar(0));
    cv::ellipse(alpha, cv::Point(60, 90), cv::Size(45, 70), 10, 0, 360, cv::Scalar(255),
                cv::FILLED);
    cv::ellipse(alpha, cv::Point(340, 90), cv::Size(45, 70), -10, 0, 360, cv::Scalar(200),
                cv::FILLED);
    cv::GaussianBlur(alpha, alpha, cv::Size(0, 0), 4);
    cv::circle(alpha, cv::Point(200, 20), 2, cv::Scalar(90), cv::FILLED);
    for (int y = 0; y < picture.rows; ++y) {
        for (int x = 0; x < picture.cols; ++x) {
            const int a = alpha.at<unsigned char>(y, x);
            const cv::Vec3b c = colour.at<cv::Vec3b>(y, x);
            picture.at<cv::Vec4b>(y, x) = cv::Vec4b(static_cast<unsigned char>(c[0] * a / 255),
                                                    static_cast<unsigned char>(c[1] * a / 255),
                                                    static_cast<unsigned char>(c[2] * a / 255),
                                                    static_cast<unsigned char>(a));
        }
    }
    return picture;
}

// The whole picture warped, then laid over the frame one pixel at a time.
void drawPlainly(const cv::Mat &picture, const cv::Matx23f &regionFromPicture, cv::Mat region) {
    cv::Mat layer;
    cv::warpAffine(picture, layer, regionFromPicture, region.size(), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar::all(0));
    for (int y = 0; y < region.rows; ++y) {
        for (int x = 0; x < region.cols; ++x) {
            const cv::Vec4b l = layer.at<cv::Vec4b>(y, x);
            cv::Vec4b &p = region.at<cv::Vec4b>(y, x);
            if (l[3] == 0)
                continue;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<unsigned char>(
                    std::min(255, l[c] + (p[c] * (255 - l[3]) + 127) / 255));
        }
    }
}

TEST(PropRenderer, DrawsAsAPlainWarpAndBlendOfTheWholePicture) {
    struct Case {
        const char *what;
        float scale, roll, x, y; // picture centre placed at (x, y) of the region
    };
    const Case cases[] = {
        {"upright, life size", 1.0f, 0.0f, 320, 200},
        {"turned and enlarged", 1.7f, 0.45f, 330, 210},
        {"turned the other way and shrunk", 0.35f, -1.2f, 300, 190},
        {"upside down", 0.9f, 3.1f, 320, 200},
        {"cut off by the region's corner", 1.2f, 0.2f, 30, 380},
    };
    const cv::Mat picture = stickerPicture();
    const nama::AlphaCoverage coverage(picture);
    nama::PropRenderer renderer;
    renderer.prepare(640, 400);
    cv::Mat frame(400, 640, CV_8UC4);
    cv::RNG rng(11);
    rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const float cs = c.scale * std::cos(c.roll), sn = c.scale * std::sin(c.roll);
        const float px = picture.cols / 2.0f, py = picture.rows / 2.0f;
        const cv::Matx23f regionFromPicture(cs, -sn, c.x - (cs * px - sn * py), sn, cs,
                                            c.y - (sn * px + cs * py));
        cv::Mat expected = frame.clone(), drawn = frame.clone();
        drawPlainly(picture, regionFromPicture, expected);
        renderer.drawPicture(picture, coverage, regionFromPicture, drawn);
        // Sampled with the warp's own fixed-point steps: the same pixels, not merely close.
        EXPECT_EQ(0.0, cv::norm(drawn, expected, cv::NORM_INF));
        EXPECT_GT(cv::norm(drawn, frame, cv::NORM_L1), 0.0); // something was drawn
        std::vector<cv::Mat> before, after;
        cv::split(frame, before);
        cv::split(drawn, after);
        EXPECT_EQ(0.0, cv::norm(before[3], after[3], cv::NORM_INF)); // the frame's alpha stays
    }
}

TEST(AlphaCoverage, FindsShownPixelsOnlyWhereTheyAre) {
    cv::Mat picture(40, 50, CV_8UC4, cv::Scalar(9, 9, 9, 0)); // colour without alpha is unseen
    picture.at<cv::Vec4b>(17, 33) = cv::Vec4b(1, 1, 1, 1);
    const nama::AlphaCoverage coverage(picture);
    EXPECT_TRUE(coverage.anyShown(0, 0, 49, 39));
    EXPECT_TRUE(coverage.anyShown(33, 17, 33, 17));
    EXPECT_TRUE(coverage.anyShown(30.5f, 10, 100, 17.2f));
    EXPECT_FALSE(coverage.anyShown(0, 0, 23, 39)); // a whole cell short of the pixel
    EXPECT_FALSE(coverage.anyShown(0, 30, 49, 39));
    EXPECT_FALSE(coverage.anyShown(-90, -90, -1, -1)); // outside the picture
    EXPECT_FALSE(coverage.anyShown(60, 0, 90, 39));
    EXPECT_FALSE(coverage.anyShown(40, 20, 30, 10)); // an empty rectangle
    EXPECT_FALSE(coverage.anyShown(NAN, 0, 49, 39));
    EXPECT_FALSE(nama::AlphaCoverage().anyShown(0, 0, 10, 10));
}

} // namespace
