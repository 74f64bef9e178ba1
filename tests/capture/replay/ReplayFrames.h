#pragma once
// The pictures a replayed camera sends: four flat quadrants, so that row order, left and right
// and colour order can all be checked after conversion. Colours are moderate so that they
// survive the YUV and JPEG round trips within a few levels.
#include <cstdint>
#include <vector>

struct ReplayColour {
    unsigned char blue, green, red;
};

namespace ReplayFrames {

constexpr ReplayColour kTopLeft{40, 50, 190};
constexpr ReplayColour kTopRight{50, 180, 60};
constexpr ReplayColour kBottomLeft{190, 70, 40};
constexpr ReplayColour kBottomRight{200, 200, 200};

// The colour of pixel (x, y), counted from the top-left of the upright picture.
ReplayColour colourAt(int x, int y, int width, int height);

// The picture in a device format (BGR3, RGB3, YUYV, UYVY, MJPG or JPEG): bytes of one buffer.
// Empty for other formats.
std::vector<unsigned char> encode(std::uint32_t pixelFormat, int width, int height);

} // namespace ReplayFrames
