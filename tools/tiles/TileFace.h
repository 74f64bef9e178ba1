#pragma once
// The face-effects library as the tile generator uses it: the test portrait through a colour
// look, or with a prop drawn on its face.
#include <opencv2/core.hpp>

#include <string>

namespace tiles {

class TileFace {
public:
    // Starts the library with the bundles of the assets folder.
    explicit TileFace(const std::string &assetsFolder);
    ~TileFace();
    TileFace(const TileFace &) = delete;
    TileFace &operator=(const TileFace &) = delete;

    bool ready() const { return m_error.empty(); }
    const std::string &error() const { return m_error; }

    // Square around the face of the upright blue-green-red portrait, inside the picture.
    cv::Rect faceCrop(const cv::Mat &portrait);
    // The portrait through the named colour look; empty on failure.
    cv::Mat withLook(const cv::Mat &portrait, const std::string &lookName);
    // The portrait with the prop of that bundle; crop receives a square holding the face and
    // everything the prop drew. Empty on failure.
    cv::Mat withProp(const cv::Mat &portrait, const std::string &bundleFile, cv::Rect *crop);

private:
    int loadItem(const std::string &file);
    cv::Mat render(const cv::Mat &portrait, int item, int times);

    std::string m_assets;
    std::string m_error;
    int m_looks = 0;
    cv::Rect m_faceCrop;
};

} // namespace tiles
