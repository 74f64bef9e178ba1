/*
 * Builds the pictures the tracking and drawing tests work on and wraps the library calls they
 * share. A Placement becomes an upright picture, then a bottom-up frame with alpha, which render
 * passes to the library in a fresh copy. Face data is read back afterwards and describes the last
 * frame drawn, so firstFace belongs after render. Tests that need a face call setUpTracker first,
 * since the tracker is state of the whole process.
 */
#include "NamaTestSupport.h"

#include <funama.h>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdlib>
#include <fstream>

namespace namatest {

std::string assetPath(const std::string &file) {
    const char *data = std::getenv("VH_DATA_DIR");
    return std::string(data != nullptr ? data : ".") + "/assets/" + file;
}

// Opening at the end makes tellg give the file size. A file that cannot be opened gives an empty
// vector, which callers have to check.
std::vector<char> readAsset(const std::string &file) {
    std::ifstream in(assetPath(file), std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<char> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// Decoded once and shared by all callers, so it must not be drawn on.
const cv::Mat &portrait() {
    static const cv::Mat image = [] {
        const char *dir = std::getenv("VH_TESTDATA_DIR");
        return cv::imread(std::string(dir != nullptr ? dir : ".") + "/astronaut.png",
                          cv::IMREAD_COLOR);
    }();
    return image;
}

cv::Mat uprightPicture(const Placement &p) {
    const cv::Mat &source = portrait();
    cv::Mat canvas(p.height, p.width, CV_8UC3, cv::Scalar(48, 44, 40));
    const int side = static_cast<int>(p.height * p.scale);
    cv::Mat scaled;
    cv::resize(source, scaled, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    if (p.rollDegrees != 0) {
        // OpenCV turns counter-clockwise for positive angles, hence the minus sign for a clockwise
        // roll.
        const cv::Mat turn =
            cv::getRotationMatrix2D(cv::Point2f(side / 2.0f, side / 2.0f), -p.rollDegrees, 1.0);
        cv::warpAffine(scaled, scaled, turn, scaled.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    }
    const int x0 = (p.width - side) / 2 + p.shiftX;
    const int y0 = (p.height - side) / 2 + p.shiftY;
    const cv::Rect target(x0, y0, side, side);
    // Only the part inside the canvas is copied, as a shift may push the portrait over the edge.
    // At 640 x 480 with shiftX -100, x0 is -20, so copying starts at portrait column 20 and is 460
    // wide.
    const cv::Rect visible = target & cv::Rect(0, 0, p.width, p.height);
    scaled(cv::Rect(visible.x - x0, visible.y - y0, visible.width, visible.height))
        .copyTo(canvas(visible));
    return canvas;
}

cv::Mat toFrame(const cv::Mat &upright) {
    cv::Mat bgra, flipped;
    cv::cvtColor(upright, bgra, cv::COLOR_BGR2BGRA);
    cv::flip(bgra, flipped, 0);
    return flipped;
}

cv::Mat toUpright(const cv::Mat &frame) {
    cv::Mat flipped, bgr;
    cv::flip(frame, flipped, 0);
    cv::cvtColor(flipped, bgr, cv::COLOR_BGRA2BGR);
    return bgr;
}

cv::Mat frameOf(const Placement &p) {
    return toFrame(uprightPicture(p));
}

cv::Mat noisy(const cv::Mat &frame, double sigma, unsigned seed) {
    cv::RNG rng(seed);
    // Signed 16-bit values keep the negative noise; the sum is then clamped to 0..255. Alpha has
    // sigma 0 and stays as it is.
    cv::Mat noise(frame.size(), CV_16SC4);
    rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar(sigma, sigma, sigma, 0));
    cv::Mat out;
    cv::add(frame, noise, out, cv::noArray(), CV_8UC4);
    return out;
}

// The file is read once, but fuSetup runs on every call, which lets a test put the real tracker
// back.
void setUpTracker() {
    static const std::vector<char> bytes = readAsset("v3.bundle");
    ASSERT_FALSE(bytes.empty()) << "no tracker bundle at " << assetPath("v3.bundle");
    ASSERT_EQ(FU_OK, fuSetup(bytes.data(), nullptr, static_cast<int>(bytes.size())));
}

Item::Item(const std::string &bundleFile) {
    const std::vector<char> bytes = readAsset(bundleFile);
    m_handle =
        bytes.empty() ? 0 : fuCreateItemFromPackage(bytes.data(), static_cast<int>(bytes.size()));
    EXPECT_GT(m_handle, 0) << bundleFile;
}

Item::~Item() {
    if (m_handle > 0)
        fuDestroyItem(m_handle);
}

// The library draws in place, so each pass starts from a new copy and props never pile up.
cv::Mat render(const cv::Mat &source, const std::vector<int> &items, int times) {
    cv::Mat frame;
    for (int i = 0; i < times; ++i) {
        frame = source.clone();
        EXPECT_EQ(FU_OK, fuRenderItems(0, frame.data, frame.cols, frame.rows, 1, items.data(),
                                       static_cast<int>(items.size())));
    }
    return frame;
}

bool firstFace(Face &face) {
    if (fuIsTracking() < 1)
        return false;
    return fuGetFaceInfo(0, "landmarks", face.points, 136) == 136 &&
           fuGetFaceInfo(0, "pose", face.pose, 4) == 4 &&
           fuGetFaceInfo(0, "anchors", face.anchors, 16) == 16;
}

// Both ends count: 36 to 41 averages six points. Last must not be below first.
cv::Point2f meanPoint(const Face &face, int first, int last) {
    cv::Point2f sum(0, 0);
    for (int i = first; i <= last; ++i)
        sum += cv::Point2f(face.points[2 * i], face.points[2 * i + 1]);
    return sum / static_cast<float>(last - first + 1);
}

} // namespace namatest
