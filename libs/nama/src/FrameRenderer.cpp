/*
 * Renders one frame in place as a fixed chain: face tracking, smoothing, warps, colour, then
 * props. Tracking reads the picture before any stage alters it, and the later stages share its
 * faces by pointer. Props come last, so they are neither warped nor recoloured. The time of each
 * stage is kept in m_times.
 */
#include "FrameRenderer.h"

#include "BeautyItem.h"
#include "LooksItem.h"
#include "PropItem.h"

#include <chrono>

namespace nama {
namespace {

using Clock = std::chrono::steady_clock;

// Moves the mark to now, so successive calls time adjoining stretches: marks at 0, 4 and 9 ms give
// 4, then 5.
double since(Clock::time_point &mark) {
    const Clock::time_point now = Clock::now();
    const double ms = std::chrono::duration<double, std::milli>(now - mark).count();
    mark = now;
    return ms;
}

} // namespace

void FrameRenderer::prepare(int width, int height) {
    m_width = width;
    m_height = height;
    m_tracker.prepare(width, height);
    m_retoucher.prepare(width, height);
    m_warper.prepare(width, height);
    m_props.prepare(width, height);
}

void FrameRenderer::render(const FrameView &frame, const BeautyItem *beauty, const LooksItem *looks,
                           const PropItem *const *props, int propCount) {
    if (frame.width != m_width || frame.height != m_height)
        prepare(frame.width, frame.height);
    ++m_frame;
    // Taken after prepare, so a change of size does not count as tracking time.
    Clock::time_point mark = Clock::now();

    // Without a beauty item the default levels stand in, and they still scale the look's level
    // below.
    const BeautyLevels none;
    const BeautyLevels &levels = beauty != nullptr ? beauty->levels : none;
    const float eye = levels.eye * levels.shape;
    const float cheek = levels.cheek * levels.shape;
    // Colour works without faces, so whitening or a look alone does not start the tracker.
    const bool needFaces =
        propCount > 0 || levels.blur > 0 || levels.red > 0 || eye > 0 || cheek > 0;

    int faces = 0;
    if (needFaces && m_tracker.hasModels()) {
        faces = m_tracker.update(frame);
    } else {
        // A pause in tracking must not leave old faces behind for when it resumes.
        m_tracker.reset();
    }
    // Only the first `faces` entries are set; they point into the tracker and hold until its next
    // update or reset.
    const TrackedFace *tracked[FaceTracker::kMaxFaces];
    for (int i = 0; i < faces; ++i)
        tracked[i] = &m_tracker.face(i);
    m_times[kStageTracking] = since(mark);

    if (beauty != nullptr && (levels.blur > 0 || levels.red > 0))
        m_retoucher.apply(frame, tracked, faces, levels.blur, levels.red, beauty->tuning,
                          &beauty->skin);
    m_times[kStageSmoothing] = since(mark);

    if (beauty != nullptr && (eye > 0 || cheek > 0)) {
        for (int i = 0; i < faces; ++i)
            m_warper.apply(frame, *tracked[i], eye * beauty->tuning.eyeStrength,
                           cheek * beauty->tuning.cheekStrength);
    }
    m_times[kStageWarps] = since(mark);

    ColorSettings colour;
    if (beauty != nullptr) {
        colour.whiten = levels.color;
        colour.skin = &beauty->skin;
        colour.tuning = &beauty->tuning;
    }
    if (looks != nullptr) {
        // A filter named by the beauty item takes precedence over the looks item's own.
        const char *name = beauty != nullptr && !beauty->filterName.empty()
                               ? beauty->filterName.text
                               : looks->filterName.text;
        colour.look = looks->find(name);
        colour.lookLevel = looks->level * levels.filterLevel;
    }
    m_colour.update(colour);
    m_colour.apply(frame);
    m_times[kStageColour] = since(mark);

    for (int p = 0; p < propCount; ++p) {
        for (int i = 0; i < faces; ++i)
            m_props.draw(frame, *props[p], *tracked[i], m_frame);
    }
    m_times[kStageProps] = since(mark);
}

} // namespace nama
