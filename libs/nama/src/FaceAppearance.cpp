#include "FaceAppearance.h"

#include <cmath>
#include <cstdint>

namespace nama {
namespace {

constexpr int kCells = 6; // per side, so that a hand over one eye fills several
// A cell whose grey levels spread less than this holds too little of the face to compare.
constexpr double kTexturedSpread = 3.0;
// Correlation of a cell with its remembered self from which it counts as still in view;
// camera noise in a dark picture keeps an unchanged cell above it, a hand or another
// picture stays well below.
constexpr double kSameCell = 0.4;

} // namespace

void FaceAppearance::remember(const cv::Mat &grey) {
    grey.copyTo(m_grey);
}

double FaceAppearance::visibleShare(const cv::Mat &grey) const {
    if (m_grey.empty() || grey.size() != m_grey.size() || grey.type() != m_grey.type() ||
        grey.type() != CV_8UC1)
        return 0.0;
    const int cw = m_grey.cols / kCells, ch = m_grey.rows / kCells;
    const std::int64_t n = static_cast<std::int64_t>(cw) * ch;
    int textured = 0, same = 0;
    for (int cy = 0; cy < kCells; ++cy) {
        for (int cx = 0; cx < kCells; ++cx) {
            // Sums of the grey levels, their squares and products, in integers: the spreads
            // and the correlation follow from them without rounding on the way.
            std::int64_t sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
            for (int y = cy * ch; y < (cy + 1) * ch; ++y) {
                const unsigned char *a = m_grey.ptr<unsigned char>(y) + cx * cw;
                const unsigned char *b = grey.ptr<unsigned char>(y) + cx * cw;
                int rowA = 0, rowB = 0, rowAA = 0, rowBB = 0, rowAB = 0;
                for (int x = 0; x < cw; ++x) {
                    rowA += a[x];
                    rowB += b[x];
                    rowAA += a[x] * a[x];
                    rowBB += b[x] * b[x];
                    rowAB += a[x] * b[x];
                }
                sa += rowA;
                sb += rowB;
                saa += rowAA;
                sbb += rowBB;
                sab += rowAB;
            }
            // n^2 times the variances and the covariance.
            const double varianceA = static_cast<double>(n * saa - sa * sa);
            const double varianceB = static_cast<double>(n * sbb - sb * sb);
            const double covariance = static_cast<double>(n * sab - sa * sb);
            const double n2 = static_cast<double>(n * n);
            if (varianceA < kTexturedSpread * kTexturedSpread * n2)
                continue;
            ++textured;
            if (varianceB < 1e-6 * n2)
                continue;
            same += covariance / std::sqrt(varianceA * varianceB) >= kSameCell;
        }
    }
    return textured > 0 ? static_cast<double>(same) / textured : 0.0;
}

} // namespace nama
