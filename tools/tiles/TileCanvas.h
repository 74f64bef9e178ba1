#pragma once
// Finishing of the tile pictures: size, rounded corners matching the tile frames drawn over
// them, and the card behind pendant frames.
#include <opencv2/core.hpp>

namespace tiles {

constexpr int kTileSize = 80;
constexpr int kTileSize2x = 160;

// A photo crop (blue-green-red or with alpha) as a 160 x 160 tile with rounded corners.
cv::Mat photoTile(const cv::Mat &crop);
// One pendant frame (blue-green-red-alpha) fitted onto a soft card; kind picks the card's hue.
cv::Mat pendantTile(const cv::Mat &frame, int kind);

} // namespace tiles
