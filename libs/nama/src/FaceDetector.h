#pragma once
// Frontal face detector (HOG features, linear filters, 80 x 80 window) that scans one scale
// per call, so the caller can spread a whole-picture search over several frames.
#include <cstddef>
#include <memory>
#include <string>

namespace cv {
class Mat;
}

namespace nama {

struct Detection {
    float x = 0, y = 0, size = 0; // upright square box, in the scanned image's pixels
    double score = 0;
};

class FaceDetector {
public:
    FaceDetector();
    ~FaceDetector();
    FaceDetector(const FaceDetector &) = delete;
    FaceDetector &operator=(const FaceDetector &) = delete;

    // Reads the "detector" entry (a serialized dlib frontal face detector).
    bool load(const unsigned char *data, std::size_t size, std::string &error);
    bool isLoaded() const;

    // Scans the 8-bit grey image at its own scale only. Returns the number of faces written
    // to `out` (at most `capacity`), best first. `threshold` shifts the decision threshold.
    int detect(const cv::Mat &grey, Detection *out, int capacity, double threshold) const;

    static constexpr int kWindow = 80;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace nama
