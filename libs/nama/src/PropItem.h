#pragma once
// A prop: sticker pictures, each pinned to a face anchor with an offset, size and pivot in
// units of the face scale, so it follows the head's position, size and roll.
#include "AlphaCoverage.h"
#include "Bundle.h"

#include <opencv2/core.hpp>

#include <string>
#include <vector>

namespace nama {

struct StickerPart {
    int anchor = 0;
    float dx = 0, dy = 0; // offset from the anchor, face scales, along the head's axes
    float width = 1;      // drawn width, face scales
    float pivotX = 0.5f, pivotY = 0.5f; // image point placed on the anchor, fractions
    float bob = 0;                      // up-and-down sway, face scales
    int period = 0;                     // frames per sway
    int image = 0;                      // index into PropItem::images
};

struct StickerImage {
    std::string id;
    // Premultiplied blue-green-red-alpha, upright; level i is half the size of level i-1,
    // so a small drawing samples a picture of about its own size.
    std::vector<cv::Mat> levels;
    std::vector<AlphaCoverage> coverage; // of each level
};

struct PropItem {
    std::vector<StickerImage> images;
    std::vector<StickerPart> parts;

    // Reads a prop bundle's images and part records.
    bool load(const Bundle &bundle, std::string &error);
};

} // namespace nama
