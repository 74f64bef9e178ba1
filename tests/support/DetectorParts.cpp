/*
 * Takes dlib's built-in frontal face detector apart into plain fields and writes them back as a
 * stream. The constructor copies the settings and weights, a test may then alter fields, and
 * bytes() serialises whatever they hold without checking them against each other.
 * trackerBundleWith() puts such a string into a bundle beside a real landmark model.
 */
#include "tests/support/DetectorParts.h"

#include <Bundle.h>

#include <sstream>

namespace testsupport {

DetectorParts::DetectorParts() {
    const dlib::frontal_face_detector real = dlib::get_frontal_face_detector();
    const auto &s = real.get_scanner();
    cellSize = static_cast<int>(s.get_cell_size());
    padding = s.get_padding();
    windowWidth = s.get_detection_window_width();
    windowHeight = s.get_detection_window_height();
    maxLevels = s.get_max_pyramid_levels();
    minLayerWidth = s.get_min_pyramid_layer_width();
    minLayerHeight = s.get_min_pyramid_layer_height();
    nuclearNorm = s.get_nuclear_norm_regularization_strength();
    dimensions = s.get_num_dimensions();
    overlap = real.get_overlap_tester().get_iou_thresh();
    covered = real.get_overlap_tester().get_percent_covered_thresh();
    for (unsigned long i = 0; i < real.num_detectors(); ++i)
        weights.push_back(real.get_w(i));
    // Taken once here; a later change to weights does not move it, so the stream can claim more or
    // fewer vectors than follow.
    statedCount = weights.size();
}

std::string DetectorParts::bytes() const {
    std::ostringstream out;
    dlib::serialize(version, out);
    dlib::serialize(scannerVersion, out);
    dlib::serialize(pyramidCapacity, out);
    dlib::serialize(pyramidSize, out);
    dlib::serialize(cellSize, out);
    for (unsigned long v :
         {padding, windowWidth, windowHeight, maxLevels, minLayerWidth, minLayerHeight})
        dlib::serialize(v, out);
    dlib::serialize(nuclearNorm, out);
    dlib::serialize(dimensions, out);
    dlib::serialize(overlap, out);
    dlib::serialize(covered, out);
    dlib::serialize(statedCount, out);
    for (std::size_t i = 0; i < weights.size(); ++i) {
        // Only the first vector can misstate its rows.
        const long rows = i == 0 && statedRows != 0 ? statedRows : weights[i].nr();
        // dlib's matrix format stores both dimensions negated; -1 is the single column. With
        // statedRows 5 the stream says -5, yet the loop below still writes all the real values.
        dlib::serialize(-rows, out);
        dlib::serialize(-1L, out);
        for (long k = 0; k < weights[i].size(); ++k)
            dlib::serialize(weights[i](k), out);
    }
    // Appended raw, without the length prefix that dlib's string serialisation would add.
    return out.str() + trailing;
}

std::vector<unsigned char> trackerBundleWith(const std::string &detector,
                                             const std::vector<char> &realTracker) {
    nama::Bundle parsed;
    std::string error;
    if (!parsed.parse(realTracker.data(), realTracker.size(), error) ||
        parsed.find("landmarks") == nullptr)
        return {};
    const nama::BundleEntry *landmarks = parsed.find("landmarks");
    nama::BundleWriter writer;
    writer.add("manifest", std::string("kind tracker\n"));
    writer.add("detector", detector);
    writer.add("landmarks", landmarks->data, landmarks->size);
    std::vector<unsigned char> out;
    if (!writer.build(out, error))
        return {};
    return out;
}

} // namespace testsupport
