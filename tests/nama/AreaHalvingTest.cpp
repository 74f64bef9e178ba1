// The library's area halving gives the pixels OpenCV's area resize by one half gives, on
// pictures whose rows are a frame's width apart as the frame regions it halves are.
#include "AreaHalving.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

TEST(AreaHalving, MatchesOpenCvsAreaResizeExactly) {
    struct Case {
        const char *what;
        int width, height;
    };
    const Case cases[] = {
        {"a face region inside a frame", 422, 310},
        {"a width the vector steps leave a remainder of", 30, 6},
        {"odd sides, the last row and column left out", 13, 9},
        {"two by two", 2, 2},
    };
    cv::RNG rng(11);
    cv::Mat frame(720, 1280, CV_8UC4);
    rng.fill(frame, cv::RNG::UNIFORM, 0, 256);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const cv::Mat region = frame(cv::Rect(37, 21, c.width, c.height));
        const cv::Mat even = region(cv::Rect(0, 0, c.width & ~1, c.height & ~1));
        cv::Mat expected;
        cv::resize(even, expected, cv::Size(c.width / 2, c.height / 2), 0, 0, cv::INTER_AREA);
        cv::Mat halved(c.height / 2, c.width / 2, CV_8UC4, cv::Scalar::all(7));
        nama::halveByArea(region, halved);
        EXPECT_EQ(cv::norm(halved, expected, cv::NORM_INF), 0.0);
    }
}
