/*
 * Rebuilds a dlib frontal face detector from a serialized stream and runs it on one grey picture
 * at a time. Loading first parses the stream into plain fields, then sets up a scanner from them,
 * and only when the sizes agree passes the weights to dlib. Until that succeeds there is no
 * detector and detection finds nothing. Detection reuses one result buffer although it is const,
 * so calls on the same object must not overlap.
 */
#include "FaceDetector.h"

#include "DetectorFields.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>
#include <opencv2/core.hpp>

#include <algorithm>

namespace nama {

struct FaceDetector::Impl {
    dlib::frontal_face_detector detector;
    // Scratch kept between calls so the scanner reuses its feature buffers.
    mutable std::vector<dlib::rect_detection> found;
};

FaceDetector::FaceDetector() = default;
// Defined here because destroying the unique_ptr needs the complete Impl, which the header only
// declares.
FaceDetector::~FaceDetector() = default;

bool FaceDetector::load(const unsigned char *data, std::size_t size, std::string &error) {
    // The old detector goes first, so a failed load leaves none loaded.
    m_impl.reset();
    DetectorFields fields;
    if (data == nullptr || !fields.read(data, size, error))
        return false;
    // Callers size their pictures by kWindow and detect() tests against it, so another window
    // would break both.
    if (fields.windowWidth != kWindow || fields.windowHeight != kWindow) {
        error = "face detector has an unexpected window";
        return false;
    }
    try {
        dlib::frontal_face_detector::image_scanner_type scanner;
        scanner.set_detection_window_size(fields.windowWidth, fields.windowHeight);
        scanner.set_cell_size(fields.cellSize);
        scanner.set_padding(fields.padding);
        scanner.set_min_pyramid_layer_size(fields.minLayerWidth, fields.minLayerHeight);
        scanner.set_nuclear_norm_regularization_strength(fields.nuclearNormStrength);
        // One level keeps each call at the picture's own scale; the level count in the stream is
        // not used.
        scanner.set_max_pyramid_levels(1);
        // Each filter is one weight per feature dimension, then its threshold.
        const long dimensions = scanner.get_num_dimensions();
        if (dimensions != fields.dimensions) {
            error = "face detector's stated dimensions do not match its scanner";
            return false;
        }
        std::vector<dlib::frontal_face_detector::feature_vector_type> weights;
        for (const std::vector<double> &w : fields.weights) {
            // With 1000 dimensions, for example, 1001 values pass and 1000 are refused.
            if (static_cast<long>(w.size()) != dimensions + 1) {
                error = "face detector has a weight vector of " + std::to_string(w.size()) +
                        " values where its scanner needs " + std::to_string(dimensions + 1);
                return false;
            }
            dlib::frontal_face_detector::feature_vector_type column(static_cast<long>(w.size()));
            for (long i = 0; i < column.size(); ++i)
                column(i) = w[static_cast<std::size_t>(i)];
            weights.push_back(column);
        }
        // Built aside and moved in last, so an exception on the way leaves m_impl null.
        auto impl = std::make_unique<Impl>();
        impl->detector = dlib::frontal_face_detector(
            scanner, dlib::test_box_overlap(fields.overlapShare, fields.coveredShare), weights);
        m_impl = std::move(impl);
        return true;
    } catch (const std::exception &e) {
        error = std::string("face detector cannot be built: ") + e.what();
    } catch (...) {
        error = "face detector cannot be built";
    }
    return false;
}

bool FaceDetector::isLoaded() const {
    return m_impl != nullptr;
}

int FaceDetector::detect(const cv::Mat &grey, Detection *out, int capacity,
                         double threshold) const {
    if (!m_impl || grey.empty() || grey.type() != CV_8UC1 || grey.cols < kWindow ||
        grey.rows < kWindow)
        return 0;
    try {
        dlib::cv_image<unsigned char> image(grey);
        m_impl->found.clear();
        m_impl->detector(image, m_impl->found, threshold);
        // Strongest first, so that a full output array drops the weakest faces.
        std::sort(m_impl->found.begin(), m_impl->found.end(),
                  [](const dlib::rect_detection &a, const dlib::rect_detection &b) {
                      return a.detection_confidence > b.detection_confidence;
                  });
        int n = 0;
        for (const auto &d : m_impl->found) {
            if (n >= capacity)
                break;
            // Both edges belong to the rectangle: left 10 and right 89 cover 80 pixels but give a
            // size of 79.
            const dlib::rectangle &r = d.rect;
            out[n].x = static_cast<float>(r.left());
            out[n].y = static_cast<float>(r.top());
            // The landmark model measures a box from its first to its last pixel.
            out[n].size = static_cast<float>(std::max(r.right() - r.left(), r.bottom() - r.top()));
            out[n].score = d.detection_confidence;
            ++n;
        }
        return n;
    } catch (...) {
        // A failure inside dlib looks to the caller like a picture without faces.
        return 0;
    }
}

} // namespace nama
