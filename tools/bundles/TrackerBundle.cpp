/*
 * Combines a landmark model and a face detector into one bundle. The model file is read into
 * dlib's nested containers, checked for a uniform shape and flattened into the plain arrays of a
 * LandmarkModel::Source, which is then encoded as one entry. The detector needs no input file: it
 * is taken from dlib and serialized into another entry. A model that fails to read ends the run
 * before the bundle is assembled.
 */
#include "TrackerBundle.h"

#include "BundleFile.h"
#include "LandmarkModel.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_processing/shape_predictor.h>

#include <fstream>
#include <iostream>
#include <sstream>

namespace {

// Reads the model file field by field in dlib's own order, which is what the library's
// compact layout is built from.
bool readModel(const std::string &path, nama::LandmarkModel::Source &src) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot open " << path << "\n";
        return false;
    }
    int version = 0;
    dlib::matrix<float, 0, 1> initial;
    std::vector<std::vector<dlib::impl::regression_tree>> forests;
    std::vector<std::vector<unsigned long>> anchors;
    std::vector<std::vector<dlib::vector<float, 2>>> deltas;
    dlib::deserialize(version, in);
    if (version != 1) {
        std::cerr << path << ": unexpected model version " << version << "\n";
        return false;
    }
    dlib::deserialize(initial, in);
    dlib::deserialize(forests, in);
    dlib::deserialize(anchors, in);
    dlib::deserialize(deltas, in);
    // The first cascade and its first tree serve below as the pattern for the whole model, so they
    // must exist before they are indexed.
    if (forests.empty() || forests[0].empty() || anchors.size() != forests.size() ||
        deltas.size() != forests.size()) {
        std::cerr << path << ": inconsistent model\n";
        return false;
    }
    // The initial shape is a flat list of x and y values, so 136 numbers make 68 parts.
    src.parts = static_cast<int>(initial.size() / 2);
    src.cascades = static_cast<int>(forests.size());
    src.treesPerCascade = static_cast<int>(forests[0].size());
    const std::size_t leaves = forests[0][0].leaf_values.size();
    // Depth is the number of levels between root and leaf: 16 leaves stop the loop at 1 << 4,
    // giving 4.
    src.depth = 0;
    while ((1u << src.depth) < leaves)
        ++src.depth;
    src.features = static_cast<int>(anchors[0].size());
    for (long i = 0; i < initial.size(); ++i)
        src.initial.push_back(initial(i));
    for (std::size_t c = 0; c < forests.size(); ++c) {
        // Source keeps one feature count and one tree count for all cascades, so a cascade of
        // another size cannot be described by it.
        if (anchors[c].size() != static_cast<std::size_t>(src.features) ||
            forests[c].size() != static_cast<std::size_t>(src.treesPerCascade)) {
            std::cerr << path << ": cascades differ in shape\n";
            return false;
        }
        for (int f = 0; f < src.features; ++f) {
            src.anchors.push_back(static_cast<std::uint16_t>(anchors[c][f]));
            src.deltas.push_back(deltas[c][f].x());
            src.deltas.push_back(deltas[c][f].y());
        }
        for (const auto &tree : forests[c]) {
            // A full binary tree has one split fewer than leaves, such as 15 for 16.
            if (tree.leaf_values.size() != leaves || tree.splits.size() + 1 != leaves) {
                std::cerr << path << ": trees differ in depth\n";
                return false;
            }
            for (const auto &s : tree.splits)
                src.splits.push_back({static_cast<std::uint16_t>(s.idx1),
                                      static_cast<std::uint16_t>(s.idx2), s.thresh});
            for (const auto &leaf : tree.leaf_values) {
                for (long k = 0; k < leaf.size(); ++k)
                    src.leaves.push_back(leaf(k));
            }
        }
    }
    return true;
}

} // namespace

int writeTrackerBundle(const std::string &modelPath, const std::string &outPath) {
    nama::LandmarkModel::Source src;
    // dlib reports truncated or malformed data by throwing; catching it here turns that into a
    // message and return code 1.
    try {
        if (!readModel(modelPath, src))
            return 1;
    } catch (const std::exception &e) {
        std::cerr << modelPath << ": " << e.what() << "\n";
        return 1;
    }
    const std::vector<unsigned char> landmarks = nama::LandmarkModel::encode(src);
    std::ostringstream detector;
    dlib::serialize(dlib::get_frontal_face_detector(), detector);
    const std::string detectorBytes = detector.str();

    nama::BundleWriter writer;
    writer.add("manifest", std::string("kind tracker\n"
                                       "# 68-point landmark model and frontal face detector\n"));
    writer.add("detector", detectorBytes);
    writer.add("landmarks", landmarks.data(), landmarks.size());
    return writeBundleFile(writer, outPath);
}
