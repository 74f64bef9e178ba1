/*
 * Renders a portrait through the face-effects library, either with a colour look or with a prop.
 * The constructor must start tracking before the item holding the looks can load, and that item
 * stays loaded while props come and go per call. Both kinds of picture pass through render, which
 * converts to the library's row order and back. The face square is worked out once and kept, and a
 * prop's crop widens it to hold what was drawn.
 */
#include "TileFace.h"

#include <funama.h>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace tiles {

namespace {

// An unreadable file gives an empty vector, which callers treat as a failed load.
std::vector<char> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
}

// The library's frame: blue-green-red-alpha, rows bottom-up.
cv::Mat toFrame(const cv::Mat &upright) {
    cv::Mat bgra, frame;
    cv::cvtColor(upright, bgra, cv::COLOR_BGR2BGRA);
    cv::flip(bgra, frame, 0);
    return frame;
}

cv::Mat toUpright(const cv::Mat &frame) {
    cv::Mat upright;
    cv::flip(frame, upright, 0);
    return upright;
}

// A square of the given centre and side, moved (and if need be shrunk) into the picture.
cv::Rect squareInside(cv::Point2f centre, int side, cv::Size picture) {
    // The side shrinks first, so the upper limits of the clamps cannot go below zero. In a picture
    // 100 wide, a side of 40 centred at 90 would start at 70 and is moved to 60.
    side = std::min({side, picture.width, picture.height});
    int x = static_cast<int>(std::lround(centre.x - side / 2.0f));
    int y = static_cast<int>(std::lround(centre.y - side / 2.0f));
    x = std::clamp(x, 0, picture.width - side);
    y = std::clamp(y, 0, picture.height - side);
    return cv::Rect(x, y, side, side);
}

} // namespace

TileFace::TileFace(const std::string &assetsFolder) : m_assets(assetsFolder + "/") {
    const std::vector<char> tracker = readFile(m_assets + "v3.bundle");
    if (tracker.empty() ||
        fuSetup(tracker.data(), nullptr, static_cast<int>(tracker.size())) != 0) {
        m_error = "cannot start face tracking with " + m_assets + "v3.bundle";
        return;
    }
    m_looks = loadItem("HDR_01.bundle");
    if (m_looks <= 0)
        m_error = "cannot load the colour looks " + m_assets + "HDR_01.bundle";
}

TileFace::~TileFace() {
    fuDestroyAllItems();
}

// Returns 0 if the file cannot be read, so callers take only handles above 0 as loaded.
int TileFace::loadItem(const std::string &file) {
    const std::vector<char> bytes = readFile(m_assets + file);
    if (bytes.empty())
        return 0;
    return fuCreateItemFromPackage(bytes.data(), static_cast<int>(bytes.size()));
}

cv::Mat TileFace::render(const cv::Mat &portrait, int item, int times) {
    cv::Mat frame;
    fuResetTracking();
    // Tracking settles over a few frames, as it does on a camera.
    for (int i = 0; i < times; ++i) {
        // The library draws into the frame itself, so each pass starts from a fresh copy;
        // otherwise the effect would be applied on top of itself.
        frame = toFrame(portrait);
        if (fuRenderItems(0, frame.data, frame.cols, frame.rows, i + 1, &item, 1) != 0)
            return cv::Mat();
    }
    return toUpright(frame);
}

cv::Rect TileFace::faceCrop(const cv::Mat &portrait) {
    // Later calls get the first result whatever portrait they pass, so one object serves one
    // portrait.
    if (!m_faceCrop.empty())
        return m_faceCrop;
    // Any prop makes the library follow the face; its pose gives the crop.
    const int prop = loadItem("Mood.bundle");
    float pose[4] = {};
    if (prop > 0) {
        render(portrait, prop, 3);
        fuDestroyItem(prop);
    }
    // The pose stays zero if no prop was loaded, and the test on pose[2] then picks the fallback.
    // A pose of (300, 200) with pose[2] = 50 gives the centre (300, 222.5) and a side of 170.
    if (fuGetFaceInfo(0, "pose", pose, 4) == 4 && pose[2] > 1.0f) {
        // Eyes sit a little above the middle of a head-and-shoulders tile.
        m_faceCrop = squareInside(cv::Point2f(pose[0], pose[1] + 0.45f * pose[2]),
                                  static_cast<int>(3.4f * pose[2]), portrait.size());
    } else {
        // Without a face, a 600 x 900 portrait gets a side of 600 centred at (300, 360).
        m_faceCrop = squareInside(cv::Point2f(portrait.cols / 2.0f, portrait.rows * 0.4f),
                                  portrait.rows * 2 / 3, portrait.size());
    }
    return m_faceCrop;
}

cv::Mat TileFace::withLook(const cv::Mat &portrait, const std::string &lookName) {
    // All looks live in one item, so changing the name switches looks without another load.
    fuItemSetParams(m_looks, "filter_name", lookName.c_str());
    fuItemSetParamd(m_looks, "filter_level", 1.0);
    return render(portrait, m_looks, 1);
}

cv::Mat TileFace::withProp(const cv::Mat &portrait, const std::string &bundleFile, cv::Rect *crop) {
    const cv::Rect face = faceCrop(portrait);
    const int item = loadItem(bundleFile);
    // On this and the next failure crop is left untouched, so callers check the picture first.
    if (item <= 0)
        return cv::Mat();
    cv::Mat dressed = render(portrait, item, 4);
    fuDestroyItem(item);
    if (dressed.empty())
        return dressed;
    // Everything the prop drew, joined with the face, decides the crop.
    cv::Mat plain, difference, changed;
    cv::cvtColor(portrait, plain, cv::COLOR_BGR2BGRA);
    cv::absdiff(dressed, plain, difference);
    cv::cvtColor(difference, changed, cv::COLOR_BGRA2GRAY);
    // Differences of up to 24 grey levels count as unchanged, so faint changes do not widen the
    // crop.
    cv::threshold(changed, changed, 24, 255, cv::THRESH_BINARY);
    cv::Rect drawn = cv::boundingRect(changed);
    cv::Rect area = drawn.empty() ? face : (face | drawn);
    // Leaves about 4 pixels on each side. A face at 100..300 both ways and a hat reaching up to y
    // = 40 join to 200 x 260, giving a side of 268.
    const int side = std::max(area.width, area.height) + 8;
    *crop = squareInside(cv::Point2f(area.x + area.width / 2.0f, area.y + area.height / 2.0f),
                         std::max(side, face.width), portrait.size());
    return dressed;
}

} // namespace tiles
