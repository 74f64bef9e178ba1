#pragma once
// Frames made from the test portrait, and the library's bundles from the build tree.
#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace namatest {

std::string assetPath(const std::string &file);
std::vector<char> readAsset(const std::string &file);

// The portrait, upright, 8-bit blue-green-red.
const cv::Mat &portrait();

struct Placement {
    int width = 640, height = 480;
    double scale = 1.0; // portrait height / frame height
    int shiftX = 0, shiftY = 0;
    double rollDegrees = 0; // turned clockwise on screen
};

// Upright BGR picture of the portrait letterboxed into the frame size.
cv::Mat uprightPicture(const Placement &p);
// The frame the library works on: blue-green-red-alpha, rows bottom-up.
cv::Mat toFrame(const cv::Mat &upright);
cv::Mat toUpright(const cv::Mat &frame);
cv::Mat frameOf(const Placement &p);
// Camera noise: independent Gaussian noise of the given sigma on every colour byte.
cv::Mat noisy(const cv::Mat &frame, double sigma, unsigned seed);

// Calls fuSetup with the generated tracker bundle once per process.
void setUpTracker();

// Owns one item for the length of a test.
class Item {
public:
    explicit Item(const std::string &bundleFile);
    ~Item();
    Item(const Item &) = delete;
    Item &operator=(const Item &) = delete;
    int handle() const { return m_handle; }

private:
    int m_handle = 0;
};

// Draws the items into the frame `times` times (each time on a fresh copy of `source`) and
// returns the last result.
cv::Mat render(const cv::Mat &source, const std::vector<int> &items, int times = 1);

struct Face {
    float points[136];
    float pose[4];
    float anchors[16];
};
// The first face of the last drawn frame; false when no face was followed.
bool firstFace(Face &face);

// Mean of landmarks [first, last] of a face.
cv::Point2f meanPoint(const Face &face, int first, int last);

} // namespace namatest
