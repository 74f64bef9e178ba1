#include "FaceDetector.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv/cv_image.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <sstream>

namespace nama {

struct FaceDetector::Impl {
    dlib::frontal_face_detector detector;
    // Scratch kept between calls so the scanner reuses its feature buffers.
    mutable std::vector<dlib::rect_detection> found;
};

FaceDetector::FaceDetector() = default;
FaceDetector::~FaceDetector() = default;

bool FaceDetector::load(const unsigned char *data, std::size_t size, std::string &error) {
    m_impl.reset();
    try {
        std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
        dlib::frontal_face_detector full;
        dlib::deserialize(full, in);
        if (full.num_detectors() == 0 ||
            full.get_scanner().get_detection_window_width() != kWindow ||
            full.get_scanner().get_detection_window_height() != kWindow) {
            error = "face detector has an unexpected window";
            return false;
        }
        dlib::frontal_face_detector::image_scanner_type scanner;
        scanner.copy_configuration(full.get_scanner());
        scanner.set_max_pyramid_levels(1);
        std::vector<dlib::frontal_face_detector::feature_vector_type> weights;
        for (unsigned long i = 0; i < full.num_detectors(); ++i)
            weights.push_back(full.get_w(i));
        auto impl = std::make_unique<Impl>();
        impl->detector = dlib::frontal_face_detector(scanner, full.get_overlap_tester(), weights);
        m_impl = std::move(impl);
        return true;
    } catch (const std::exception &e) {
        error = std::string("face detector cannot be read: ") + e.what();
    } catch (...) {
        error = "face detector cannot be read";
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
        std::sort(m_impl->found.begin(), m_impl->found.end(),
                  [](const dlib::rect_detection &a, const dlib::rect_detection &b) {
                      return a.detection_confidence > b.detection_confidence;
                  });
        int n = 0;
        for (const auto &d : m_impl->found) {
            if (n >= capacity)
                break;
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
        return 0;
    }
}

} // namespace nama
