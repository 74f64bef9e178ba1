#pragma once
// A dlib frontal face detector written field by field, so tests can store one with any field
// changed, and a tracker bundle (valid checksums) around it.
#include <dlib/image_processing/frontal_face_detector.h>

#include <string>
#include <vector>

namespace testsupport {

using Weights = dlib::frontal_face_detector::feature_vector_type;

// The fields of dlib's stored detector, in its order, taken from the real detector; a test
// changes any of them and writes the result.
struct DetectorParts {
    int version = 2;
    int scannerVersion = 1;
    unsigned long pyramidCapacity = 0, pyramidSize = 0;
    int cellSize = 0;
    unsigned long padding = 0, windowWidth = 0, windowHeight = 0, maxLevels = 0;
    unsigned long minLayerWidth = 0, minLayerHeight = 0;
    double nuclearNorm = 0;
    long dimensions = 0;
    double overlap = 0, covered = 0;
    unsigned long statedCount = 0; // number of weight vectors the stream claims
    std::vector<Weights> weights;
    long statedRows = 0; // when not 0, the rows claimed by the first weight vector
    std::string trailing;

    DetectorParts();
    std::string bytes() const;
};

// A tracker bundle holding `detector` and the landmark model of `realTracker` (the bytes of a
// generated tracker bundle). Empty when `realTracker` cannot be read.
std::vector<unsigned char> trackerBundleWith(const std::string &detector,
                                             const std::vector<char> &realTracker);

} // namespace testsupport
