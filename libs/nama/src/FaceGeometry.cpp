#include "FaceGeometry.h"

#include <cmath>
#include <cstring>

namespace nama {

namespace {
// Fixed anchors in the head frame (units of the face scale). The top of the head sits about
// one and a half eye distances above the eyes on an average adult face.
const float kHeadTop[2] = {0.0f, -1.55f};
const float kForehead[2] = {0.0f, -0.8f};
const float kLeft[2] = {-1.75f, -0.55f};
const float kRight[2] = {1.75f, -0.55f};
} // namespace

int anchorFromName(const char *name) {
    static const char *const names[kAnchorCount] = {"head_top", "forehead", "eyes", "nose",
                                                    "mouth",    "chin",     "left", "right"};
    for (int i = 0; i < kAnchorCount; ++i) {
        if (std::strcmp(name, names[i]) == 0)
            return i;
    }
    return -1;
}

void landmarkMean(const float *points, int first, int last, float &x, float &y) {
    x = y = 0;
    for (int i = first; i <= last; ++i) {
        x += points[2 * i];
        y += points[2 * i + 1];
    }
    const float n = static_cast<float>(last - first + 1);
    x /= n;
    y /= n;
}

FacePose FaceGeometry::pose(const float *points) const {
    float lx, ly, rx, ry;
    landmarkMean(points, 36, 41, lx, ly);
    landmarkMean(points, 42, 47, rx, ry);
    FacePose p;
    p.x = 0.5f * (lx + rx);
    p.y = 0.5f * (ly + ry);
    const float dx = rx - lx, dy = ry - ly;
    const float eyes = std::sqrt(dx * dx + dy * dy);
    p.roll = std::atan2(dy, dx);
    // Mouth centre from its corners and the middle of both lips.
    const float mx = 0.25f * (points[96] + points[108] + points[102] + points[114]);
    const float my = 0.25f * (points[97] + points[109] + points[103] + points[115]);
    const float c = std::cos(p.roll), s = std::sin(p.roll);
    const float down = -(mx - p.x) * s + (my - p.y) * c;
    const float fromMouth = down > 0 ? down * m_ratio : eyes;
    // The larger of the two follows turning and nodding better than either alone; the mean of
    // the two keeps the noise of both low when the head faces the camera.
    const float larger = eyes > fromMouth ? eyes : fromMouth;
    p.scale = 0.5f * (larger + 0.5f * (eyes + fromMouth));
    if (!(p.scale > 1.0f))
        p.scale = 1.0f;
    return p;
}

void FaceGeometry::toHead(const FacePose &pose, float x, float y, float &hx, float &hy) {
    const float c = std::cos(pose.roll), s = std::sin(pose.roll);
    const float dx = x - pose.x, dy = y - pose.y;
    hx = (dx * c + dy * s) / pose.scale;
    hy = (-dx * s + dy * c) / pose.scale;
}

void FaceGeometry::fromHead(const FacePose &pose, float hx, float hy, float &x, float &y) {
    const float c = std::cos(pose.roll), s = std::sin(pose.roll);
    x = pose.x + (hx * c - hy * s) * pose.scale;
    y = pose.y + (hx * s + hy * c) * pose.scale;
}

void FaceGeometry::movableAnchors(const FacePose &pose, const float *points, float *head) {
    toHead(pose, points[60], points[61], head[0], head[1]); // nose tip
    const float mx = 0.25f * (points[96] + points[108] + points[124] + points[132]);
    const float my = 0.25f * (points[97] + points[109] + points[125] + points[133]);
    toHead(pose, mx, my, head[2], head[3]);
    toHead(pose, points[16], points[17], head[4], head[5]); // chin
}

void FaceGeometry::anchors(const FacePose &pose, const float *movable, float *out) {
    const float *fixed[kAnchorCount] = {kHeadTop,    kForehead,   nullptr, movable,
                                        movable + 2, movable + 4, kLeft,   kRight};
    for (int i = 0; i < kAnchorCount; ++i) {
        if (i == kAnchorEyes) {
            out[2 * i] = pose.x;
            out[2 * i + 1] = pose.y;
            continue;
        }
        fromHead(pose, fixed[i][0], fixed[i][1], out[2 * i], out[2 * i + 1]);
    }
}

} // namespace nama
