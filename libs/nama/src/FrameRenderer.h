#pragma once
// Draws one frame: tracking, skin smoothing, face-shape warps, colour, props. Buffers are
// made when the frame size changes and reused for every frame of that size.
#include "ColorTable.h"
#include "FaceTracker.h"
#include "FaceWarper.h"
#include "FrameView.h"
#include "PropRenderer.h"
#include "SkinRetoucher.h"

#include <memory>

namespace nama {

struct BeautyItem;
struct LooksItem;
struct PropItem;

enum Stage { kStageTracking, kStageSmoothing, kStageWarps, kStageColour, kStageProps, kStageCount };

class FrameRenderer {
public:
    void setTracker(std::shared_ptr<const TrackerModels> models) {
        m_tracker.setModels(std::move(models));
    }
    void resetTracking() { m_tracker.reset(); }
    const FaceTracker &tracker() const { return m_tracker; }
    FaceTracker &tracker() { return m_tracker; }

    // Any item may be null; props may be empty.
    void render(const FrameView &frame, const BeautyItem *beauty, const LooksItem *looks,
                const PropItem *const *props, int propCount);

    const double *stageTimes() const { return m_times; }

private:
    void prepare(int width, int height);

    FaceTracker m_tracker;
    SkinRetoucher m_retoucher;
    FaceWarper m_warper;
    ColorTable m_colour;
    PropRenderer m_props;
    int m_width = 0, m_height = 0;
    long m_frame = 0;
    double m_times[kStageCount] = {};
};

} // namespace nama
