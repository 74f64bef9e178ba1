/*
 * Marks the cells of a picture that hold a pixel with alpha above 0 and sums the marks into a
 * table, so a rectangle query costs four lookups whatever its size. The constructor scans the
 * picture once; anyShown only reads the table. Answers are by whole cell, so a rectangle that
 * merely shares a cell with a shown pixel also counts as showing.
 */
#include "AlphaCoverage.h"

#include <algorithm>
#include <cmath>

namespace nama {

AlphaCoverage::AlphaCoverage(const cv::Mat &picture) {
    CV_Assert(picture.type() == CV_8UC4);
    // Rounded up so a partial last cell is kept: 17 columns make 3 cells.
    m_cellsX = (picture.cols + kCell - 1) / kCell;
    m_cellsY = (picture.rows + kCell - 1) / kCell;
    const int stride = m_cellsX + 1;
    std::vector<unsigned char> shown(static_cast<std::size_t>(m_cellsX) * m_cellsY, 0);
    for (int y = 0; y < picture.rows; ++y) {
        const unsigned char *p = picture.ptr<unsigned char>(y);
        unsigned char *row = shown.data() + static_cast<std::size_t>(y / kCell) * m_cellsX;
        for (int x = 0; x < picture.cols; ++x) {
            if (p[4 * x + 3] != 0)
                row[x / kCell] = 1;
        }
    }
    m_sums.assign(static_cast<std::size_t>(stride) * (m_cellsY + 1), 0);
    for (int cy = 0; cy < m_cellsY; ++cy) {
        int rowSum = 0;
        for (int cx = 0; cx < m_cellsX; ++cx) {
            rowSum += shown[static_cast<std::size_t>(cy) * m_cellsX + cx];
            // Row 0 and column 0 stay zero, so rectangles touching the top or left need no special
            // case.
            m_sums[static_cast<std::size_t>(cy + 1) * stride + cx + 1] =
                m_sums[static_cast<std::size_t>(cy) * stride + cx + 1] + rowSum;
        }
    }
}

bool AlphaCoverage::anyShown(float x0, float y0, float x1, float y1) const {
    if (m_cellsX == 0 || !(x0 <= x1 && y0 <= y1)) // NaN falls here too
        return false;
    const float right = static_cast<float>(m_cellsX * kCell - 1);
    const float bottom = static_cast<float>(m_cellsY * kCell - 1);
    if (x1 < 0.0f || y1 < 0.0f || x0 > right || y0 > bottom)
        return false;
    const int cx0 = static_cast<int>(std::max(x0, 0.0f)) / kCell;
    const int cy0 = static_cast<int>(std::max(y0, 0.0f)) / kCell;
    // One past the last cell touched: x1 = 20 lies in cell 2 and gives 3.
    const int cx1 = static_cast<int>(std::min(x1, right)) / kCell + 1;
    const int cy1 = static_cast<int>(std::min(y1, bottom)) / kCell + 1;
    const int stride = m_cellsX + 1;
    auto at = [&](int cx, int cy) { return m_sums[static_cast<std::size_t>(cy) * stride + cx]; };
    return at(cx1, cy1) - at(cx0, cy1) - at(cx1, cy0) + at(cx0, cy0) > 0;
}

} // namespace nama
