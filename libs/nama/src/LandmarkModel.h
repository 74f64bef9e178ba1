#pragma once
// The 68-point landmark model: a cascade of regression-tree forests (Kazemi-Sullivan), stored
// compactly (16-bit leaf vectors) and evaluated here without any allocation per face.
#include "FrameView.h"
#include "HugePageAllocator.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nama {

constexpr int kLandmarkCount = 68;

// Where a face box lies in the picture: the box's normalised point (u, v) in [0,1]^2 maps to
// origin + u * axisU + v * axisV. An upright detector box has axisU = (w, 0), axisV = (0, h);
// a tracked box may be turned with the head.
struct BoxFrame {
    float ox = 0, oy = 0;
    float ux = 1, uy = 0;
    float vx = 0, vy = 1;
};

class LandmarkModel {
public:
    // Working memory of one prediction, sized once for the model.
    struct Scratch {
        std::vector<float> shape, pixels;
    };

    // Reads the "landmarks" entry. False with a reason when the data is inconsistent.
    bool load(const unsigned char *data, std::size_t size, std::string &error);
    bool isLoaded() const { return m_parts == kLandmarkCount; }

    // Fits the landmarks of the face in `box`; writes 2 * 68 floats (picture coordinates).
    void predict(const FrameView &frame, const BoxFrame &box, float *points,
                 Scratch &scratch) const;
    void prepare(Scratch &scratch) const;

    // The box in which the model's mean shape best matches the given points (least squares
    // similarity), the way a tracked face gets its box for the next frame.
    BoxFrame boxFromPoints(const float *points) const;
    // The same fit with points far off the mean shape weighed down, so that a few points lost
    // on a hand or in a shadow do not pull the box with them.
    BoxFrame robustBoxFromPoints(const float *points) const;

    const std::vector<float> &meanShape() const { return m_initial; }

    // Encodes a model into the entry layout; used by the bundle generator.
    struct Split {
        std::uint16_t a, b;
        float threshold;
    };
    // A leaf's scale beside its values, the record starting a cache line: a tree's leaf is
    // then five whole lines read from memory, where a scale kept apart costs a sixth.
    struct alignas(64) Leaf {
        std::int16_t value[2 * kLandmarkCount];
        float scale;
    };
    struct Source {
        int parts = 0, cascades = 0, treesPerCascade = 0, depth = 0, features = 0;
        std::vector<float> initial;         // 2 * parts
        std::vector<std::uint16_t> anchors; // cascades * features
        std::vector<float> deltas;          // cascades * features * 2
        std::vector<Split> splits;          // cascades * trees * (2^depth - 1)
        std::vector<float> leaves;          // cascades * trees * 2^depth * 2 * parts
    };
    static std::vector<unsigned char> encode(const Source &source);

private:
    // Centre (cx, cy) of the points and the rotation-and-scale [[a, -b], [b, a]] that best takes
    // the centred mean shape onto them (least squares).
    void fitToMeanShape(const float *points, float &cx, float &cy, float &a, float &b) const;
    // The fit with a weight per point, as the box it gives.
    BoxFrame weightedBox(const float *points, const float *weights) const;
    int m_parts = 0;
    int m_cascades = 0;
    int m_trees = 0;
    int m_splitsPerTree = 0;
    int m_leavesPerTree = 0;
    int m_features = 0;
    std::vector<float> m_initial;
    std::vector<float> m_initialCentred;
    float m_initialNorm = 1.0f;
    float m_initialMeanX = 0.0f, m_initialMeanY = 0.0f;
    std::vector<std::uint16_t> m_anchors;
    std::vector<float> m_deltas;
    // Read at random on every frame: on huge pages (see HugePageAllocator).
    std::vector<Split, HugePageAllocator<Split>> m_splits;
    std::vector<Leaf, HugePageAllocator<Leaf>> m_leaves;
};

} // namespace nama
