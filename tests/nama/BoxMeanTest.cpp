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

// The wide paths (rows summed in pairs, columns slid eight values at a time) round every sum
// as a single channel summed alone does: six channels give exactly what the same values give
// as two pictures of three.
TEST(BoxMean, SixChannelsMatchTheSameValuesAsTwoPicturesOfThreeExactly) {
    struct Case {
        int width, height, radius;
    };
    const Case cases[] = {
        {169, 167, 5}, // a face's working picture: rows in pairs and one left over
        {20, 2, 3},    // one pair of rows
        {1, 20, 3},    // a single column, in pairs
        {11, 1, 4},    // a single row
    };
    nama::BoxMean box;
    cv::RNG rng(11);
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", radius " << c.radius);
        cv::Mat six(c.height, c.width, CV_32FC(6));
        rng.fill(six, cv::RNG::UNIFORM, 0.0, 1.0);
        cv::Mat halves[2] = {cv::Mat(six.size(), CV_32FC3), cv::Mat(six.size(), CV_32FC3)};
        const int fromTo[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5};
        cv::mixChannels(&six, 1, halves, 2, fromTo, 6);
        cv::Mat sixMeans(six.size(), six.type());
        box.run(six, sixMeans, c.radius);
        cv::Mat halfMeans[2] = {cv::Mat(six.size(), CV_32FC3), cv::Mat(six.size(), CV_32FC3)};
        box.run(halves[0], halfMeans[0], c.radius);
        box.run(halves[1], halfMeans[1], c.radius);
        cv::Mat joined(six.size(), six.type());
        cv::mixChannels(halfMeans, 2, &joined, 1, fromTo, 6);
        EXPECT_EQ(cv::norm(sixMeans, joined, cv::NORM_INF), 0.0);
    }
}
