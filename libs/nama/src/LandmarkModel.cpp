#include "LandmarkModel.h"

#include "CpuFeatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Entry layout (little-endian):
//   "LMK1", u32 parts, u32 cascades, u32 trees per cascade, u32 tree depth, u32 features
//   float initial shape[2 * parts]            mean shape in box coordinates
//   per cascade: features x {u16 anchor, u16 0, float dx, float dy}
//   per cascade, per tree: (2^depth - 1) x {u16 feature a, u16 feature b, float threshold},
//                          2^depth x {float scale, i16 value[2 * parts]}
// A split sends a face left when pixel(a) - pixel(b) > threshold; a leaf adds value * scale.

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "leaf values are copied as stored");

namespace nama {
namespace {

class Reader {
public:
    Reader(const unsigned char *p, std::size_t n) : m_p(p), m_n(n) {}
    bool take(void *out, std::size_t bytes) {
        if (bytes > m_n - m_pos)
            return false;
        std::memcpy(out, m_p + m_pos, bytes);
        m_pos += bytes;
        return true;
    }
    bool u32(std::uint32_t &v) {
        unsigned char b[4];
        if (!take(b, 4))
            return false;
        v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        return true;
    }
    bool u16(std::uint16_t &v) {
        unsigned char b[2];
        if (!take(b, 2))
            return false;
        v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool f32(float &v) {
        std::uint32_t bits;
        if (!u32(bits))
            return false;
        std::memcpy(&v, &bits, 4);
        return std::isfinite(v);
    }
    std::size_t remaining() const { return m_n - m_pos; }

private:
    const unsigned char *m_p;
    std::size_t m_n;
    std::size_t m_pos = 0;
};

void putU32(std::vector<unsigned char> &out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void putU16(std::vector<unsigned char> &out, std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}
void putF32(std::vector<unsigned char> &out, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    putU32(out, bits);
}

} // namespace

bool LandmarkModel::load(const unsigned char *data, std::size_t size, std::string &error) {
    *this = LandmarkModel();
    Reader r(data, size);
    char magic[4];
    std::uint32_t parts, cascades, trees, depth, features;
    if (!r.take(magic, 4) || std::memcmp(magic, "LMK1", 4) != 0 || !r.u32(parts) ||
        !r.u32(cascades) || !r.u32(trees) || !r.u32(depth) || !r.u32(features)) {
        error = "landmark model header is damaged";
        return false;
    }
    if (parts != kLandmarkCount || cascades == 0 || cascades > 32 || trees == 0 || trees > 4000 ||
        depth == 0 || depth > 8 || features < 2 || features > 4000) {
        error = "landmark model has unsupported dimensions";
        return false;
    }
    const std::size_t splitsPerTree = (1u << depth) - 1;
    const std::size_t leavesPerTree = 1u << depth;
    const std::size_t values = 2 * parts;
    const std::size_t expected =
        8 * parts + cascades * features * 12 +
        cascades * trees * (splitsPerTree * 8 + leavesPerTree * (4 + 2 * values));
    if (r.remaining() != expected) {
        error = "landmark model size does not match its dimensions";
        return false;
    }
    LandmarkModel m;
    m.m_parts = static_cast<int>(parts);
    m.m_cascades = static_cast<int>(cascades);
    m.m_trees = static_cast<int>(trees);
    m.m_splitsPerTree = static_cast<int>(splitsPerTree);
    m.m_leavesPerTree = static_cast<int>(leavesPerTree);
    m.m_features = static_cast<int>(features);
    m.m_initial.resize(values);
    for (float &v : m.m_initial) {
        if (!r.f32(v)) {
            error = "landmark model mean shape is damaged";
            return false;
        }
    }
    m.m_anchors.resize(cascades * features);
    m.m_deltas.resize(cascades * features * 2);
    for (std::size_t i = 0; i < m.m_anchors.size(); ++i) {
        std::uint16_t pad;
        if (!r.u16(m.m_anchors[i]) || !r.u16(pad) || !r.f32(m.m_deltas[2 * i]) ||
            !r.f32(m.m_deltas[2 * i + 1]) || m.m_anchors[i] >= parts) {
            error = "landmark model feature table is damaged";
            return false;
        }
    }
    m.m_splits.resize(cascades * trees * splitsPerTree);
    m.m_leaves.resize(cascades * trees * leavesPerTree);
    std::size_t split = 0, leaf = 0;
    for (std::size_t t = 0; t < cascades * trees; ++t) {
        for (std::size_t s = 0; s < splitsPerTree; ++s, ++split) {
            Split &sp = m.m_splits[split];
            if (!r.u16(sp.a) || !r.u16(sp.b) || !r.f32(sp.threshold) || sp.a >= features ||
                sp.b >= features) {
                error = "landmark model tree is damaged";
                return false;
            }
        }
        for (std::size_t l = 0; l < leavesPerTree; ++l, ++leaf) {
            if (!r.f32(m.m_leaves[leaf].scale)) {
                error = "landmark model leaf is damaged";
                return false;
            }
            // The sizes were checked above, so this bulk copy cannot run short.
            r.take(m.m_leaves[leaf].value, values * sizeof(std::int16_t));
        }
    }
    float mx = 0, my = 0;
    for (std::uint32_t i = 0; i < parts; ++i) {
        mx += m.m_initial[2 * i];
        my += m.m_initial[2 * i + 1];
    }
    mx /= parts;
    my /= parts;
    m.m_initialMeanX = mx;
    m.m_initialMeanY = my;
    m.m_initialCentred.resize(values);
    double norm = 0;
    for (std::uint32_t i = 0; i < parts; ++i) {
        m.m_initialCentred[2 * i] = m.m_initial[2 * i] - mx;
        m.m_initialCentred[2 * i + 1] = m.m_initial[2 * i + 1] - my;
        norm += m.m_initialCentred[2 * i] * m.m_initialCentred[2 * i] +
                m.m_initialCentred[2 * i + 1] * m.m_initialCentred[2 * i + 1];
    }
    if (!(norm > 1e-9)) {
        error = "landmark model mean shape is degenerate";
        return false;
    }
    m.m_initialNorm = static_cast<float>(norm);
    *this = std::move(m);
    return true;
}

void LandmarkModel::prepare(Scratch &scratch) const {
    scratch.shape.assign(2 * m_parts, 0.0f);
    scratch.pixels.assign(m_features, 0.0f);
}

namespace {

// One cascade's trees added to the shape. The leaf tables are far larger than the caches:
// each tree's leaf is found and its fetch started a few trees ahead of the one being added,
// so the additions run while the memory works instead of after it. The trees are added in
// their order, so the sums are the same as one tree after the other.
struct CascadeTrees {
    const LandmarkModel::Split *splits; // the cascade's first tree
    const LandmarkModel::Leaf *leaves;  // the cascade's first leaf
    int trees, splitsPerTree, leavesPerTree, values;
};

constexpr int kTreesAhead = 12;
constexpr int kSplitsAhead = 2 * kTreesAhead;

inline __attribute__((always_inline)) int leafOf(const CascadeTrees &c, const float *pixel, int t) {
    const LandmarkModel::Split *splits = c.splits + static_cast<std::size_t>(t) * c.splitsPerTree;
    int node = 0;
    while (node < c.splitsPerTree) {
        const LandmarkModel::Split &s = splits[node];
        node = pixel[s.a] - pixel[s.b] > s.threshold ? 2 * node + 1 : 2 * node + 2;
    }
    const int leaf = t * c.leavesPerTree + (node - c.splitsPerTree);
    // Into the second-level cache: five lines for each of the trees ahead are more fetches
    // than the first-level cache keeps in flight, and one waiting for a free slot stalls the
    // walk of the next tree.
    const char *line = reinterpret_cast<const char *>(c.leaves + leaf);
    for (std::size_t b = 0; b < sizeof(LandmarkModel::Leaf); b += 64)
        __builtin_prefetch(line + b, 0, 2);
    return leaf;
}

inline __attribute__((always_inline)) void addTrees(const CascadeTrees &c, const float *pixel,
                                                    float *shape) {
    int pending[kTreesAhead];
    const int ahead = std::min(kTreesAhead, c.trees);
    for (int t = 0; t < ahead; ++t)
        pending[t] = leafOf(c, pixel, t);
    for (int t = 0; t < c.trees; ++t) {
        const int leaf = pending[t % kTreesAhead];
        // The splits of the tree walked a few trees later: on a frame after the camera's
        // pause they come from memory, and each step of a walk waits for the one before.
        if (t + kSplitsAhead < c.trees) {
            const char *splits = reinterpret_cast<const char *>(
                c.splits + static_cast<std::size_t>(t + kSplitsAhead) * c.splitsPerTree);
            const std::size_t bytes = c.splitsPerTree * sizeof(LandmarkModel::Split);
            for (std::size_t b = 0; b < bytes; b += 64)
                __builtin_prefetch(splits + b);
            __builtin_prefetch(splits + bytes - 1); // the last line, when the tree starts mid-line
        }
        if (t + kTreesAhead < c.trees)
            pending[t % kTreesAhead] = leafOf(c, pixel, t + kTreesAhead);
        const float scale = c.leaves[leaf].scale;
        const std::int16_t *q = c.leaves[leaf].value;
        for (int k = 0; k < c.values; ++k)
            shape[k] += scale * q[k];
    }
}

void addTreesPlain(const CascadeTrees &c, const float *pixel, float *shape) {
    addTrees(c, pixel, shape);
}

#if defined(__x86_64__)
// The same additions eight values at a time; AVX2 without fused multiply-add, so every sum
// is rounded as in the plain loop.
__attribute__((target("avx2"))) void addTreesAvx2(const CascadeTrees &c, const float *pixel,
                                                  float *shape) {
    addTrees(c, pixel, shape);
}
#endif

} // namespace

void LandmarkModel::predict(const FrameView &frame, const BoxFrame &box, float *points,
                            Scratch &scratch) const {
    const int values = 2 * m_parts;
    float *shape = scratch.shape.data();
    float *pixel = scratch.pixels.data();
    std::copy(m_initial.begin(), m_initial.end(), shape);
    for (int c = 0; c < m_cascades; ++c) {
        // Rotation and scale taking the mean shape to the current estimate, so feature pixels
        // keep their place relative to the face as the estimate moves.
        float cx, cy, a, b;
        fitToMeanShape(shape, cx, cy, a, b);
        const std::uint16_t *anchor = &m_anchors[static_cast<std::size_t>(c) * m_features];
        const float *delta = &m_deltas[static_cast<std::size_t>(c) * m_features * 2];
        for (int f = 0; f < m_features; ++f) {
            const float dx = delta[2 * f], dy = delta[2 * f + 1];
            const float u = a * dx - b * dy + shape[2 * anchor[f]];
            const float v = b * dx + a * dy + shape[2 * anchor[f] + 1];
            pixel[f] = sampleGrey(frame, box.ox + u * box.ux + v * box.vx,
                                  box.oy + u * box.uy + v * box.vy);
        }
        const std::size_t treeBase = static_cast<std::size_t>(c) * m_trees;
        const std::size_t leafBase = treeBase * m_leavesPerTree;
        const CascadeTrees trees{&m_splits[treeBase * m_splitsPerTree],
                                 &m_leaves[leafBase],
                                 m_trees,
                                 m_splitsPerTree,
                                 m_leavesPerTree,
                                 values};
#if defined(__x86_64__)
        if (hasAvx2()) {
            addTreesAvx2(trees, pixel, shape);
            continue;
        }
#endif
        addTreesPlain(trees, pixel, shape);
    }
    for (int i = 0; i < m_parts; ++i) {
        const float u = shape[2 * i], v = shape[2 * i + 1];
        points[2 * i] = box.ox + u * box.ux + v * box.vx;
        points[2 * i + 1] = box.oy + u * box.uy + v * box.vy;
    }
}

void LandmarkModel::fitToMeanShape(const float *points, float &cx, float &cy, float &a,
                                   float &b) const {
    cx = 0;
    cy = 0;
    for (int i = 0; i < m_parts; ++i) {
        cx += points[2 * i];
        cy += points[2 * i + 1];
    }
    cx /= m_parts;
    cy /= m_parts;
    float sa = 0, sb = 0;
    for (int i = 0; i < m_parts; ++i) {
        const float x = m_initialCentred[2 * i], y = m_initialCentred[2 * i + 1];
        const float px = points[2 * i] - cx, py = points[2 * i + 1] - cy;
        sa += x * px + y * py;
        sb += x * py - y * px;
    }
    a = sa / m_initialNorm;
    b = sb / m_initialNorm;
}

BoxFrame LandmarkModel::boxFromPoints(const float *points) const {
    float cx, cy, a, b;
    fitToMeanShape(points, cx, cy, a, b);
    // Picture point of box point n: A * (n - mean) + centre, with A = [[a, -b], [b, a]].
    BoxFrame box;
    box.ux = a;
    box.uy = b;
    box.vx = -b;
    box.vy = a;
    box.ox = cx - (a * m_initialMeanX - b * m_initialMeanY);
    box.oy = cy - (b * m_initialMeanX + a * m_initialMeanY);
    return box;
}

BoxFrame LandmarkModel::weightedBox(const float *points, const float *w) const {
    float sw = 0, cx = 0, cy = 0, mx = 0, my = 0;
    for (int i = 0; i < m_parts; ++i) {
        sw += w[i];
        cx += w[i] * points[2 * i];
        cy += w[i] * points[2 * i + 1];
        mx += w[i] * m_initial[2 * i];
        my += w[i] * m_initial[2 * i + 1];
    }
    if (!(sw > 1e-6f))
        return boxFromPoints(points);
    cx /= sw;
    cy /= sw;
    mx /= sw;
    my /= sw;
    float sa = 0, sb = 0, norm = 0;
    for (int i = 0; i < m_parts; ++i) {
        const float x = m_initial[2 * i] - mx, y = m_initial[2 * i + 1] - my;
        const float px = points[2 * i] - cx, py = points[2 * i + 1] - cy;
        sa += w[i] * (x * px + y * py);
        sb += w[i] * (x * py - y * px);
        norm += w[i] * (x * x + y * y);
    }
    if (!(norm > 1e-9f))
        return boxFromPoints(points);
    const float a = sa / norm, b = sb / norm;
    BoxFrame box;
    box.ux = a;
    box.uy = b;
    box.vx = -b;
    box.vy = a;
    box.ox = cx - (a * mx - b * my);
    box.oy = cy - (b * mx + a * my);
    return box;
}

BoxFrame LandmarkModel::robustBoxFromPoints(const float *points) const {
    float weights[kLandmarkCount], residuals[kLandmarkCount], sorted[kLandmarkCount];
    std::fill(weights, weights + kLandmarkCount, 1.0f);
    BoxFrame box = boxFromPoints(points);
    if (m_parts != kLandmarkCount)
        return box;
    // A few rounds of reweighting (Tukey's biweight, its width from the median residual).
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < m_parts; ++i) {
            const float u = m_initial[2 * i], v = m_initial[2 * i + 1];
            residuals[i] = std::hypot(box.ox + u * box.ux + v * box.vx - points[2 * i],
                                      box.oy + u * box.uy + v * box.vy - points[2 * i + 1]);
        }
        std::copy(residuals, residuals + m_parts, sorted);
        std::nth_element(sorted, sorted + m_parts / 2, sorted + m_parts);
        // Never narrower than a small share of the face, so that a good fit is left alone.
        const float floor = 0.02f * std::hypot(box.ux, box.uy);
        const float width = 4.685f * std::max(1.4826f * sorted[m_parts / 2], floor);
        for (int i = 0; i < m_parts; ++i) {
            const float r = residuals[i] / width;
            weights[i] = r < 1.0f ? (1.0f - r * r) * (1.0f - r * r) : 0.0f;
        }
        box = weightedBox(points, weights);
    }
    return box;
}

std::vector<unsigned char> LandmarkModel::encode(const Source &s) {
    std::vector<unsigned char> out;
    const std::size_t splitsPerTree = (1u << s.depth) - 1;
    const std::size_t leavesPerTree = 1u << s.depth;
    const std::size_t values = 2 * s.parts;
    for (const char c : {'L', 'M', 'K', '1'})
        out.push_back(static_cast<unsigned char>(c));
    putU32(out, s.parts);
    putU32(out, s.cascades);
    putU32(out, s.treesPerCascade);
    putU32(out, s.depth);
    putU32(out, s.features);
    for (float v : s.initial)
        putF32(out, v);
    for (std::size_t i = 0; i < s.anchors.size(); ++i) {
        putU16(out, s.anchors[i]);
        putU16(out, 0);
        putF32(out, s.deltas[2 * i]);
        putF32(out, s.deltas[2 * i + 1]);
    }
    const std::size_t treeCount = static_cast<std::size_t>(s.cascades) * s.treesPerCascade;
    for (std::size_t t = 0; t < treeCount; ++t) {
        for (std::size_t k = 0; k < splitsPerTree; ++k) {
            const Split &sp = s.splits[t * splitsPerTree + k];
            putU16(out, sp.a);
            putU16(out, sp.b);
            putF32(out, sp.threshold);
        }
        for (std::size_t l = 0; l < leavesPerTree; ++l) {
            const float *leaf = &s.leaves[(t * leavesPerTree + l) * values];
            float peak = 0;
            for (std::size_t k = 0; k < values; ++k)
                peak = std::max(peak, std::fabs(leaf[k]));
            const float scale = peak > 0 ? peak / 32767.0f : 0.0f;
            putF32(out, scale);
            for (std::size_t k = 0; k < values; ++k) {
                const long q = scale > 0 ? std::lround(leaf[k] / scale) : 0;
                putU16(out, static_cast<std::uint16_t>(
                                static_cast<std::int16_t>(std::clamp(q, -32767L, 32767L))));
            }
        }
    }
    return out;
}

} // namespace nama
