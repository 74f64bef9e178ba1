#pragma once
// Finds and follows faces from frame to frame. A whole-picture search runs on a reduced
// picture, one slice of one scale per frame (every frame while no face is followed, every few
// frames otherwise); followed faces get their landmarks every frame from a box placed on the
// previous landmarks, are re-checked by the detector every few frames, and are smoothed in
// time so points stay still on a still face and keep up with a moving one.
#include "FaceAppearance.h"
#include "FaceDetector.h"
#include "FaceGeometry.h"
#include "FrameView.h"
#include "LandmarkModel.h"
#include "OneEuroFilter.h"
#include "TrackerModels.h"

#include <opencv2/core.hpp>

#include <memory>
#include <vector>

namespace nama {

struct TrackedFace {
    int id = 0;
    int age = 0;
    int sinceCheck = 0;
    int misses = 0;
    long confirmedFrame = 0; // the last frame in which the detector saw the face
    bool covered = false;    // partly hidden: the detector misses it, most of it is in view
    bool changed = false;    // looks unlike the face last confirmed
    bool steady = false;     // found again surely by its motion and looking as confirmed
    float raw[2 * kLandmarkCount] = {};
    float smooth[2 * kLandmarkCount] = {};
    FacePose pose;
    float anchors[2 * kAnchorCount] = {};
    BoxFrame box;
    cv::Mat motionTemplate;    // the face box of the previous frame, small and grey
    FaceAppearance appearance; // the face box when the detector last saw it
    OneEuroFilter<2> pointFilters[kLandmarkCount];
    OneEuroFilter<2> centreFilter;
    OneEuroFilter<1> scaleFilter;
    OneEuroFilter<1> rollFilter;
    OneEuroFilter<6> movableFilter;
    OneEuroFilter<4> eyeOffsetFilter;
};

struct TrackerTuning {
    OneEuroParams points{0.04f, 6.0f, 0.15f};
    OneEuroParams centre{0.02f, 8.0f, 0.12f};
    OneEuroParams scale{0.015f, 6.0f, 0.12f};
    OneEuroParams roll{0.015f, 6.0f, 0.12f};
    OneEuroParams movable{0.03f, 4.0f, 0.12f};
    // Where the eyes' own pose lies from the pose of the whole face: changes only as the
    // expression or the turn of the head does.
    OneEuroParams eyeOffset{0.01f, 1.0f, 0.1f};
    int checkInterval = 6; // frames between detector checks of a followed face
    int scanInterval = 8;  // frames between search slices while faces are followed
    // The search's pace while every followed face is steady (TrackedFace::steady): the search
    // only looks for faces that come later, and those can wait a few seconds longer. The
    // detector's checks keep their pace: checked less often, faces in soft or noisy pictures
    // lose some of their steadiness.
    int steadyScanInterval = 16;
    // With no face in view the search runs on every frame through two whole sweeps (a face
    // that just went, or a new start, is found again quickly), then on every
    // `idleScanInterval`th frame, so an empty picture costs little.
    int idleScanInterval = 3;
    float minFaceShare = 0.14f; // smallest face box searched for, as a share of the height
    // A face that shows less than this share of its confirmed look is checked at once, then
    // every `changedCheckInterval` frames.
    double changedShare = 0.85;
    int changedCheckInterval = 3;
    // A face the detector no longer sees is kept while this much of it is still in view (a
    // hand over the mouth or an eye), for at most `longestCover` frames.
    double coveredShare = 0.3;
    int longestCover = 60;
};

class FaceTracker {
public:
    static constexpr int kMaxFaces = 4;

    void setModels(std::shared_ptr<const TrackerModels> models);
    bool hasModels() const { return m_models != nullptr; }
    void reset();

    // Allocates every buffer for frames of this size; called when the size changes.
    void prepare(int width, int height);

    // Tracks the faces of one frame; returns how many are followed.
    int update(const FrameView &frame);

    int faceCount() const { return m_count; }
    const TrackedFace &face(int i) const { return *m_faces[i]; }

private:
    struct ScanTask {
        float scale;           // scanned pixels per picture pixel
        int x0, width, height; // slice of the scaled picture
    };
    void buildScanTasks();
    void runScan(const FrameView &frame);
    // Whether this frame searches for new faces (see TrackerTuning::idleScanInterval).
    bool scanDue();
    bool checkFace(const FrameView &frame, const TrackedFace &face);
    // Runs the detector's check when it is due; false when the face is to be dropped.
    // sureMotion: the motion search found the face's picture again with a sure match.
    bool confirmFace(const FrameView &frame, TrackedFace &face, bool sureMotion);
    bool followFace(const FrameView &frame, TrackedFace &face);
    // Moves the face's box by the motion of its picture since the last frame; false when the
    // picture no longer resembles the face it followed.
    bool compensateMotion(const FrameView &frame, TrackedFace &face, double &likeness);
    void takeTemplate(const FrameView &frame, TrackedFace &face);
    static cv::Matx23f boxCrop(const BoxFrame &box, float margin, int size);
    void startFace(const FrameView &frame, const BoxFrame &box);
    void finishFace(TrackedFace &face, bool fresh);
    // The pose from every landmark at once, its place set by the eyes over time.
    FacePose steadyPose(TrackedFace &face) const;
    void removeFace(int i);
    // Warps a picture region into `bgra` (its size fixed) with pictureFromOut, then greys it.
    void extract(const FrameView &frame, const cv::Matx23f &pictureFromOut, cv::Mat &bgra,
                 cv::Mat &grey) const;

    std::shared_ptr<const TrackerModels> m_models;
    FaceGeometry m_geometry;
    FacePose m_meanPose; // the pose of the model's mean shape, in its box's units
    TrackerTuning m_tuning;
    int m_width = 0, m_height = 0;
    std::vector<ScanTask> m_tasks;
    std::size_t m_nextTask = 0;
    long m_frame = 0;
    long m_framesWithoutFace = 0; // since a face was last followed, or since the reset
    int m_nextId = 1;
    std::unique_ptr<TrackedFace> m_faces[kMaxFaces];
    int m_count = 0;
    LandmarkModel::Scratch m_scratch;
    cv::Mat m_scanBgra, m_scanGrey, m_checkBgra, m_checkGrey;
    cv::Mat m_searchBgra, m_searchGrey, m_templateBgra, m_lookBgra, m_lookGrey, m_matchScores;
    Detection m_found[16];
};

} // namespace nama
