#include "FaceAppearance.h"

#include <cmath>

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
    if (m_grey.empty() || grey.size() != m_grey.size() || grey.type() != m_grey.type())
        return 0.0;
    const int cw = m_grey.cols / kCells, ch = m_grey.rows / kCells;
    int textured = 0, same = 0;
    for (int cy = 0; cy < kCells; ++cy) {
        for (int cx = 0; cx < kCells; ++cx) {
            const cv::Rect cell(cx * cw, cy * ch, cw, ch);
            cv::Mat a, b;
            m_grey(cell).convertTo(a, CV_32F);
            grey(cell).convertTo(b, CV_32F);
            cv::Scalar meanA, spreadA, meanB, spreadB;
            cv::meanStdDev(a, meanA, spreadA);
            if (spreadA[0] < kTexturedSpread)
                continue;
            ++textured;
            cv::meanStdDev(b, meanB, spreadB);
            if (spreadB[0] < 1e-3)
                continue;
            const double correlation = (a - meanA[0]).dot(b - meanB[0]) /
                                       (static_cast<double>(a.total()) * spreadA[0] * spreadB[0]);
            same += correlation >= kSameCell;
        }
    }
    return textured > 0 ? static_cast<double>(same) / textured : 0.0;
}

} // namespace nama
