#pragma once
// Where a sticker picture is not fully transparent, on a grid of small cells: tells at once
// whether any pixel of a rectangle of the picture shows, so the drawing can pass over the
// empty stretches of a picture (the gap between two ears, the corners round a nose).
#include <opencv2/core.hpp>

#include <vector>

namespace nama {

class AlphaCoverage {
public:
    static constexpr int kCell = 8; // picture pixels per cell side

    AlphaCoverage() = default;
    // picture: 8-bit blue-green-red-alpha.
    explicit AlphaCoverage(const cv::Mat &picture);

    // Whether any pixel with alpha above 0 lies in the picture rectangle [x0, x1] x [y0, y1]
    // (picture pixel coordinates, inclusive; parts outside the picture show nothing).
    bool anyShown(float x0, float y0, float x1, float y1) const;

private:
    int m_cellsX = 0, m_cellsY = 0;
    // Summed-area table of the shown cells: (m_cellsY + 1) x (m_cellsX + 1).
    std::vector<int> m_sums;
};

} // namespace nama
