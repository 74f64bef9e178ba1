#include "FaceTracker.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace nama {
namespace {

constexpr int kScanTilePixels = 160000; // one search slice costs a few ms
constexpr int kScanOverlap = 100;       // wider than the detector window
constexpr int kCheckSize = 192;
constexpr float kCheckBox = 88.0f;
// Motion search: the face box shrunk to a small template, looked for in a window reaching
// three quarters of a box in every direction.
constexpr int kTemplateSize = 32;
constexpr float kSearchMargin = 0.75f;
constexpr int kSearchSize = 80;
constexpr float kMinMotion = 0.06f; // in box sizes; smaller steps are left to the landmarks
constexpr double kLostLikeness = 0.3;
constexpr double kSureLikeness = 0.8;
// A new face must convince the detector more than a face already followed: patterned clothing
// and badges score a little above zero now and then, real faces well above.
constexpr double kNewFaceThreshold = 0.3;

float boxSize(const BoxFrame &b) {
    return std::sqrt(b.ux * b.ux + b.uy * b.uy);
}

void boxCentre(const BoxFrame &b, float &x, float &y) {
    x = b.ox + 0.5f * (b.ux + b.vx);
    y = b.oy + 0.5f * (b.uy + b.vy);
}

float wrapAngle(float a) {
    while (a > 3.14159265f)
        a -= 6.2831853f;
    while (a < -3.14159265f)
        a += 6.2831853f;
    return a;
}

} // namespace

void FaceTracker::setModels(std::shared_ptr<const TrackerModels> models) {
    m_models = std::move(models);
    if (m_models) {
        const std::vector<float> &mean = m_models->landmarks.meanShape();
        float lx, ly, rx, ry;
        landmarkMean(mean.data(), 36, 41, lx, ly);
        landmarkMean(mean.data(), 42, 47, rx, ry);
        const float eyes = std::hypot(rx - lx, ry - ly);
        const float my = 0.25f * (mean[97] + mean[109] + mean[103] + mean[115]);
        const float down = my - 0.5f * (ly + ry);
        m_geometry = FaceGeometry(down > 0 ? eyes / down : 1.0f);
        // Measured on the mean shape enlarged, as the pose keeps a face at least a pixel wide.
        constexpr float kEnlarge = 1000.0f;
        std::vector<float> large(mean);
        for (float &v : large)
            v *= kEnlarge;
        m_meanPose = m_geometry.pose(large.data());
        m_meanPose.x /= kEnlarge;
        m_meanPose.y /= kEnlarge;
        m_meanPose.scale /= kEnlarge;
        m_models->landmarks.prepare(m_scratch);
    }
    reset();
}

void FaceTracker::reset() {
    m_count = 0;
    m_nextTask = 0;
    m_frame = 0;
    m_framesWithoutFace = 0;
}

void FaceTracker::prepare(int width, int height) {
    m_width = width;
    m_height = height;
    buildScanTasks();
    int maxW = 0, maxH = 0;
    for (const ScanTask &t : m_tasks) {
        maxW = std::max(maxW, t.width);
        maxH = std::max(maxH, t.height);
    }
    m_scanBgra.create(std::max(maxH, 1), std::max(maxW, 1), CV_8UC4);
    m_scanGrey.create(std::max(maxH, 1), std::max(maxW, 1), CV_8UC1);
    m_checkBgra.create(kCheckSize, kCheckSize, CV_8UC4);
    m_checkGrey.create(kCheckSize, kCheckSize, CV_8UC1);
    m_searchBgra.create(kSearchSize, kSearchSize, CV_8UC4);
    m_searchGrey.create(kSearchSize, kSearchSize, CV_8UC1);
    m_templateBgra.create(kTemplateSize, kTemplateSize, CV_8UC4);
    m_lookBgra.create(FaceAppearance::kSize, FaceAppearance::kSize, CV_8UC4);
    m_lookGrey.create(FaceAppearance::kSize, FaceAppearance::kSize, CV_8UC1);
    m_matchScores.create(kSearchSize - kTemplateSize + 1, kSearchSize - kTemplateSize + 1,
                         CV_32FC1);
    for (auto &f : m_faces) {
        if (!f)
            f = std::make_unique<TrackedFace>();
        f->motionTemplate.create(kTemplateSize, kTemplateSize, CV_8UC1);
    }
    reset();
}

void FaceTracker::buildScanTasks() {
    m_tasks.clear();
    const float window = static_cast<float>(FaceDetector::kWindow);
    float scale = std::min(1.0f, window / (m_tuning.minFaceShare * m_height));
    while (m_height * scale >= window + 4 && m_width * scale >= window + 4) {
        const int w = static_cast<int>(std::lround(m_width * scale));
        const int h = static_cast<int>(std::lround(m_height * scale));
        const int slices = std::max(1, (w * h + kScanTilePixels - 1) / kScanTilePixels);
        const int sliceWidth =
            slices == 1 ? w : (w + (slices - 1) * kScanOverlap + slices - 1) / slices;
        for (int i = 0; i < slices; ++i) {
            const int x0 = i * (sliceWidth - kScanOverlap);
            if (x0 >= w)
                break;
            m_tasks.push_back({scale, x0, std::min(sliceWidth, w - x0), h});
        }
        scale *= 5.0f / 6.0f;
    }
}

void FaceTracker::extract(const FrameView &frame, const cv::Matx23f &p, cv::Mat &bgra,
                          cv::Mat &grey) const {
    // Buffer rows run bottom-up: buffer y = height - 1 - picture y.
    const cv::Matx23f bufferFromOut(p(0, 0), p(0, 1), p(0, 2), -p(1, 0), -p(1, 1),
                                    frame.height - 1 - p(1, 2));
    const cv::Mat source(frame.height, frame.width, CV_8UC4, frame.pixels, frame.stride());
    cv::warpAffine(source, bgra, bufferFromOut, bgra.size(),
                   cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
}

void FaceTracker::runScan(const FrameView &frame) {
    if (m_tasks.empty())
        return;
    const ScanTask &t = m_tasks[m_nextTask % m_tasks.size()];
    ++m_nextTask;
    cv::Mat bgra = m_scanBgra(cv::Rect(0, 0, t.width, t.height));
    cv::Mat grey = m_scanGrey(cv::Rect(0, 0, t.width, t.height));
    const float inv = 1.0f / t.scale;
    extract(frame, cv::Matx23f(inv, 0, t.x0 * inv, 0, inv, 0), bgra, grey);
    const int n = m_models->detector.detect(grey, m_found, 16, kNewFaceThreshold);
    for (int i = 0; i < n && m_count < kMaxFaces; ++i) {
        BoxFrame box;
        box.ox = (t.x0 + m_found[i].x) * inv;
        box.oy = m_found[i].y * inv;
        box.ux = box.vy = m_found[i].size * inv;
        box.uy = box.vx = 0;
        float cx, cy;
        boxCentre(box, cx, cy);
        bool known = false;
        for (int k = 0; k < m_count && !known; ++k) {
            float fx, fy;
            boxCentre(m_faces[k]->box, fx, fy);
            const float reach = 0.6f * std::max(boxSize(box), boxSize(m_faces[k]->box));
            known = std::hypot(cx - fx, cy - fy) < reach;
        }
        if (!known)
            startFace(frame, box);
    }
}

bool FaceTracker::checkFace(const FrameView &frame, const TrackedFace &face) {
    const float size = boxSize(face.box);
    if (!(size > 1.0f))
        return false;
    float cx, cy;
    boxCentre(face.box, cx, cy);
    const float k = size / kCheckBox;
    const float c = face.box.ux / size, s = face.box.uy / size;
    const float half = 0.5f * kCheckSize;
    // Upright, scale-normalised crop around the face, turned with the head so that a tilted
    // face still meets the detector upright.
    const cv::Matx23f p(k * c, -k * s, cx - k * (c * half - s * half), k * s, k * c,
                        cy - k * (s * half + c * half));
    extract(frame, p, m_checkBgra, m_checkGrey);
    const int n = m_models->detector.detect(m_checkGrey, m_found, 16, -0.4);
    for (int i = 0; i < n; ++i) {
        const float dx = m_found[i].x + 0.5f * m_found[i].size - half;
        const float dy = m_found[i].y + 0.5f * m_found[i].size - half;
        if (std::hypot(dx, dy) < 0.35f * kCheckBox && m_found[i].size > 0.65f * kCheckBox &&
            m_found[i].size < 1.5f * kCheckBox)
            return true;
    }
    return false;
}

cv::Matx23f FaceTracker::boxCrop(const BoxFrame &b, float margin, int size) {
    // Box point (u, v) in [-margin, 1 + margin] spread over size x size pixels.
    const float k = (1.0f + 2.0f * margin) / size;
    const float ox = b.ox - margin * (b.ux + b.vx), oy = b.oy - margin * (b.uy + b.vy);
    return cv::Matx23f(k * b.ux, k * b.vx, ox, k * b.uy, k * b.vy, oy);
}

void FaceTracker::takeTemplate(const FrameView &frame, TrackedFace &face) {
    extract(frame, boxCrop(face.box, 0.0f, kTemplateSize), m_templateBgra, face.motionTemplate);
}

bool FaceTracker::compensateMotion(const FrameView &frame, TrackedFace &face, double &likeness) {
    extract(frame, boxCrop(face.box, kSearchMargin, kSearchSize), m_searchBgra, m_searchGrey);
    cv::matchTemplate(m_searchGrey, face.motionTemplate, m_matchScores, cv::TM_CCOEFF_NORMED);
    double best = 0;
    cv::Point at;
    cv::minMaxLoc(m_matchScores, nullptr, &best, nullptr, &at);
    likeness = best;
    if (best < kLostLikeness)
        return false;
    const float centre = 0.5f * (kSearchSize - kTemplateSize);
    const float perPixel = (1.0f + 2.0f * kSearchMargin) / kSearchSize; // box sizes
    const float du = (at.x - centre) * perPixel, dv = (at.y - centre) * perPixel;
    if (std::hypot(du, dv) > kMinMotion) {
        face.box.ox += du * face.box.ux + dv * face.box.vx;
        face.box.oy += du * face.box.uy + dv * face.box.vy;
    }
    return true;
}

bool FaceTracker::confirmFace(const FrameView &frame, TrackedFace &face, bool sureMotion) {
    extract(frame, boxCrop(face.box, 0.0f, FaceAppearance::kSize), m_lookBgra, m_lookGrey);
    // A face that no longer looks as it did when last confirmed is checked at once and then
    // more often: it may only have changed its expression, or a hand may be over it.
    const double share = face.appearance.visibleShare(m_lookGrey);
    const bool changed = share < m_tuning.changedShare;
    face.steady = sureMotion && !changed && !face.covered && face.misses == 0;
    const bool checkNow =
        (changed && !face.changed) || face.sinceCheck >= m_tuning.checkInterval ||
        ((changed || face.covered) && face.sinceCheck >= m_tuning.changedCheckInterval);
    face.changed = changed;
    ++face.sinceCheck;
    if (!checkNow)
        return true;
    face.sinceCheck = 0;
    if (checkFace(frame, face)) {
        face.misses = 0;
        face.covered = false;
        face.confirmedFrame = m_frame;
        face.appearance.remember(m_lookGrey);
        face.changed = false;
        return true;
    }
    ++face.misses;
    face.steady = false;
    face.covered =
        share >= m_tuning.coveredShare && m_frame - face.confirmedFrame <= m_tuning.longestCover;
    return face.misses < 2 || face.covered;
}

bool FaceTracker::followFace(const FrameView &frame, TrackedFace &face) {
    const BoxFrame before = face.box;
    double likeness = 0;
    if (!compensateMotion(frame, face, likeness))
        face.sinceCheck = m_tuning.checkInterval; // looks lost: let the detector decide now
    if (!confirmFace(frame, face, likeness >= kSureLikeness))
        return false;
    if (face.covered && likeness < kSureLikeness)
        face.box = before; // a hand coming or going looks like motion; only a sure match moves
    if (face.covered) {
        const float ox = before.ox, oy = before.oy;
        // Landmarks fitted to a hand lead the box astray; the shape is held instead and only
        // carried along with the picture until the detector sees the whole face again.
        const float dx = face.box.ox - ox, dy = face.box.oy - oy;
        for (int k = 0; k < kLandmarkCount; ++k) {
            face.raw[2 * k] = face.smooth[2 * k] + dx;
            face.raw[2 * k + 1] = face.smooth[2 * k + 1] + dy;
        }
    } else {
        m_models->landmarks.predict(frame, face.box, face.raw, m_scratch);
    }
    const BoxFrame fitted = m_models->landmarks.boxFromPoints(face.raw);
    const float size = boxSize(fitted);
    float cx, cy;
    boxCentre(fitted, cx, cy);
    if (!(size > 20.0f && size < 3.0f * m_height && cx > 0 && cy > 0 && cx < m_width &&
          cy < m_height))
        return false;
    finishFace(face, false);
    takeTemplate(frame, face);
    return true;
}

void FaceTracker::startFace(const FrameView &frame, const BoxFrame &box) {
    TrackedFace &face = *m_faces[m_count];
    face.id = m_nextId++;
    face.age = 0;
    face.sinceCheck = 0;
    face.misses = 0;
    face.covered = false;
    face.changed = false;
    face.steady = false;
    m_models->landmarks.predict(frame, box, face.raw, m_scratch);
    finishFace(face, true);
    takeTemplate(frame, face);
    extract(frame, boxCrop(face.box, 0.0f, FaceAppearance::kSize), m_lookBgra, m_lookGrey);
    face.appearance.remember(m_lookGrey);
    face.confirmedFrame = m_frame;
    ++m_count;
}

FacePose FaceTracker::steadyPose(TrackedFace &face) const {
    // The eyes alone are a dozen points, each shaken by camera noise and lost under a hand;
    // the whole face fitted to the mean shape averages all of them and weighs lost ones down.
    const BoxFrame fit = m_models->landmarks.robustBoxFromPoints(face.raw);
    FacePose whole;
    whole.x = fit.ox + m_meanPose.x * fit.ux + m_meanPose.y * fit.vx;
    whole.y = fit.oy + m_meanPose.x * fit.uy + m_meanPose.y * fit.vy;
    whole.scale = std::max(1.0f, m_meanPose.scale * boxSize(fit));
    whole.roll = m_meanPose.roll + std::atan2(fit.uy, fit.ux);
    const FacePose eyes = m_geometry.pose(face.raw);
    float offset[4];
    FaceGeometry::toHead(whole, eyes.x, eyes.y, offset[0], offset[1]);
    offset[2] = std::log(eyes.scale / whole.scale);
    offset[3] = wrapAngle(eyes.roll - whole.roll);
    // Over the first frames of a face this is the mean of every offset seen so far.
    face.eyeOffsetFilter.apply(offset, m_tuning.eyeOffset, 1.0f, 1.0f / face.age);
    FacePose pose;
    FaceGeometry::fromHead(whole, offset[0], offset[1], pose.x, pose.y);
    pose.scale = whole.scale * std::exp(offset[2]);
    pose.roll = whole.roll + offset[3];
    return pose;
}

void FaceTracker::finishFace(TrackedFace &face, bool fresh) {
    if (fresh) {
        for (auto &f : face.pointFilters)
            f.reset();
        face.centreFilter.reset();
        face.scaleFilter.reset();
        face.rollFilter.reset();
        face.movableFilter.reset();
        face.eyeOffsetFilter.reset();
    }
    ++face.age;
    const FacePose rawPose = steadyPose(face);
    for (int i = 0; i < kLandmarkCount; ++i) {
        face.smooth[2 * i] = face.raw[2 * i];
        face.smooth[2 * i + 1] = face.raw[2 * i + 1];
        face.pointFilters[i].apply(&face.smooth[2 * i], m_tuning.points, rawPose.scale);
    }
    FacePose pose = rawPose;
    float centre[2] = {rawPose.x, rawPose.y};
    face.centreFilter.apply(centre, m_tuning.centre, rawPose.scale);
    float logScale = std::log(rawPose.scale);
    face.scaleFilter.apply(&logScale, m_tuning.scale, 1.0f);
    // Keep the roll continuous across the half-turn so the filter never averages +pi and -pi.
    float roll = fresh ? rawPose.roll : face.pose.roll + wrapAngle(rawPose.roll - face.pose.roll);
    face.rollFilter.apply(&roll, m_tuning.roll, 1.0f);
    pose.x = centre[0];
    pose.y = centre[1];
    pose.scale = std::exp(logScale);
    pose.roll = roll;
    float movable[6];
    FaceGeometry::movableAnchors(rawPose, face.raw, movable);
    face.movableFilter.apply(movable, m_tuning.movable, 1.0f);
    face.pose = pose;
    FaceGeometry::anchors(pose, movable, face.anchors);
    face.box = m_models->landmarks.robustBoxFromPoints(face.smooth);
}

void FaceTracker::removeFace(int i) {
    std::unique_ptr<TrackedFace> gone = std::move(m_faces[i]);
    for (int k = i; k + 1 < m_count; ++k)
        m_faces[k] = std::move(m_faces[k + 1]);
    m_faces[m_count - 1] = std::move(gone);
    --m_count;
}

bool FaceTracker::scanDue() {
    if (m_count > 0) {
        m_framesWithoutFace = 0;
        bool steady = true;
        for (int i = 0; i < m_count; ++i)
            steady = steady && m_faces[i]->steady;
        return m_frame % (steady ? m_tuning.steadyScanInterval : m_tuning.scanInterval) == 0;
    }
    ++m_framesWithoutFace;
    const long eager = 2 * static_cast<long>(m_tasks.size());
    return m_framesWithoutFace <= eager ||
           m_framesWithoutFace % std::max(1, m_tuning.idleScanInterval) == 0;
}

int FaceTracker::update(const FrameView &frame) {
    ++m_frame;
    if (!m_models || frame.width != m_width || frame.height != m_height) {
        m_count = 0;
        return 0;
    }
    for (int i = m_count - 1; i >= 0; --i) {
        if (!followFace(frame, *m_faces[i]))
            removeFace(i);
    }
    // Two followed faces that slid onto the same head: keep the older one.
    for (bool merged = true; merged;) {
        merged = false;
        for (int i = 0; i < m_count && !merged; ++i) {
            for (int j = i + 1; j < m_count && !merged; ++j) {
                const FacePose &a = m_faces[i]->pose, &b = m_faces[j]->pose;
                if (std::hypot(a.x - b.x, a.y - b.y) < 0.5f * std::max(a.scale, b.scale)) {
                    removeFace(m_faces[i]->id < m_faces[j]->id ? j : i);
                    merged = true;
                }
            }
        }
    }
    if (scanDue())
        runScan(frame);
    return m_count;
}

} // namespace nama
