#pragma once
// Head pose from the 68 landmarks and the points props are anchored to.
namespace nama {

struct FacePose {
    float x = 0, y = 0; // midpoint of the eye centres, picture pixels
    float scale = 1;    // face scale: distance between the eye centres of a frontal face
    float roll = 0;     // radians, clockwise on screen
};

enum Anchor {
    kAnchorHeadTop,
    kAnchorForehead,
    kAnchorEyes,
    kAnchorNose,
    kAnchorMouth,
    kAnchorChin,
    kAnchorLeft,
    kAnchorRight,
    kAnchorCount
};

// Parses an anchor name of a prop manifest; -1 when unknown.
int anchorFromName(const char *name);

class FaceGeometry {
public:
    // `eyeMouthRatio`: eye distance / eye-to-mouth distance of the mean face, so the scale
    // holds when the head turns (eye distance shrinks) or nods (eye-to-mouth shrinks).
    explicit FaceGeometry(float eyeMouthRatio = 1.0f) : m_ratio(eyeMouthRatio) {}

    FacePose pose(const float *points) const;

    // Point i of the landmarks in the head's own frame: origin at the eyes, x along the eye
    // line, y towards the chin, in units of the scale.
    static void toHead(const FacePose &pose, float x, float y, float &hx, float &hy);
    static void fromHead(const FacePose &pose, float hx, float hy, float &x, float &y);

    // The head-frame positions of the face-bound anchors (nose, mouth, chin) in `points`.
    static void movableAnchors(const FacePose &pose, const float *points, float *headXY6);

    // Writes 2 * kAnchorCount floats. `movable` holds the head-frame nose, mouth, chin.
    static void anchors(const FacePose &pose, const float *movable, float *out);

private:
    float m_ratio;
};

// Mean of landmarks [first, last].
void landmarkMean(const float *points, int first, int last, float &x, float &y);

} // namespace nama
