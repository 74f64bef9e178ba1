// Rows sampled by the library's own bilinear sampler are the pixels OpenCV's remap gives for the
// same points, inside the picture, across its edges and far outside it, with either edge: the
// face warp and the props rely on it to draw what a warp of the whole picture draws.
#include "BilinearRow.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <vector>

TEST(BilinearRow, SamplesAsOpenCvRemapsAtEveryEdge) {
    struct Case {
        const char *what;
        nama::PictureEdge edge;
        int border;
        int width, height;
    };
    const Case cases[] = {
        {"transparent beyond the edges", nama::PictureEdge::Transparent, cv::BORDER_CONSTANT, 37,
         23},
        {"edges repeated", nama::PictureEdge::Replicate, cv::BORDER_REPLICATE, 37, 23},
        {"a picture two pixels wide", nama::PictureEdge::Replicate, cv::BORDER_REPLICATE, 2, 9},
        {"a single pixel, transparent around", nama::PictureEdge::Transparent, cv::BORDER_CONSTANT,
         1, 1},
    };
    cv::RNG rng(5);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        cv::Mat picture(c.height, c.width, CV_8UC4);
        rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
        // A row long enough for the eight-at-a-time path and its remainder, reaching three
        // pixels past every edge; the points fall on every 1/32 step.
        const int count = 203;
        std::vector<int> x(count), y(count);
        cv::Mat mapX(1, count, CV_32FC1), mapY(1, count, CV_32FC1);
        for (int i = 0; i < count; ++i) {
            x[i] = rng.uniform(-3 * nama::kSampleSubpixels, (c.width + 3) * nama::kSampleSubpixels);
            y[i] =
                rng.uniform(-3 * nama::kSampleSubpixels, (c.height + 3) * nama::kSampleSubpixels);
            if (i < 64) { // a run wholly inside, as most of a drawing is
                x[i] = rng.uniform(0, std::max(1, (c.width - 1) * nama::kSampleSubpixels));
                y[i] = rng.uniform(0, std::max(1, (c.height - 1) * nama::kSampleSubpixels));
            }
            mapX.at<float>(i) = static_cast<float>(x[i]) / nama::kSampleSubpixels;
            mapY.at<float>(i) = static_cast<float>(y[i]) / nama::kSampleSubpixels;
        }
        cv::Mat expected;
        cv::remap(picture, expected, mapX, mapY, cv::INTER_LINEAR, c.border, cv::Scalar::all(0));
        cv::Mat sampled(1, count, CV_8UC4);
        nama::sampleBilinearRow(picture, c.edge, x.data(), y.data(), count,
                                reinterpret_cast<std::uint32_t *>(sampled.data));
        EXPECT_EQ(0.0, cv::norm(sampled, expected, cv::NORM_INF));
    }
}
