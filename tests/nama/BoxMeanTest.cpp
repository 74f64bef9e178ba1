// The window means used by skin retouching agree with OpenCV's box filter with mirrored edges,
// for pictures smaller than their window, single rows and columns, and every channel count the
// retouching uses.
#include "BoxMean.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

TEST(BoxMean, AgreesWithOpenCvBoxFilterWithMirroredEdges) {
    struct Case {
        int width, height, channels, radius;
    };
    const Case cases[] = {
        {168, 167, 6, 5}, // a face's working picture
        {37, 29, 3, 0},   // a window of one pixel
        {9, 13, 1, 12},   // the window wider and taller than the picture
        {1, 20, 6, 3},    // a single column
        {20, 1, 6, 3},    // a single row
        {2, 2, 3, 7},
    };
    nama::BoxMean box; // one object for every case: its buffers grow and shrink between sizes
    cv::RNG rng(7);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.channels
                                        << ", radius " << c.radius);
        cv::Mat source(c.height, c.width, CV_32FC(c.channels));
        rng.fill(source, cv::RNG::UNIFORM, 0.0, 1.0);
        cv::Mat expected, result(source.size(), source.type());
        result.reshape(1).setTo(-1.0); // nothing left over from before counts
        const cv::Size window(2 * c.radius + 1, 2 * c.radius + 1);
        cv::boxFilter(source, expected, -1, window, cv::Point(-1, -1), true, cv::BORDER_REFLECT);
        box.run(source, result, c.radius);
        EXPECT_LT(cv::norm(result, expected, cv::NORM_INF), 1e-5);
    }
}
