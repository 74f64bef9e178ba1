#include "engine/CameraLoop.h"

#include "capture/CCaptureVideo.h"
#include "effects/CFaceBeauty.h"
#include "engine/GlSurface.h"
#include "engine/LoopContext.h"
#include "engine/OutputSink.h"
#include "engine/PreviewPictureMaker.h"
#include "engine/SourceRoles.h"
#include "platform/ThreadName.h"
#include "platform/TranslationMark.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <funama.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

const char kGlFailureText[] =
    QT_TRANSLATE_NOOP("EngineMessage", "您的电脑显卡驱动版本过低, 请升级显卡驱动之后再来使用!");
const char kCameraBusyText[] = QT_TRANSLATE_NOOP("EngineMessage", "摄像头已在别处使用了！");
constexpr auto kFramePeriod = std::chrono::milliseconds(50);
// How long the loop waits for a camera frame before it looks at its run flag again.
constexpr auto kFrameWait = std::chrono::milliseconds(50);
constexpr int kSubSurfaceWidth = 200;
constexpr int kSubSurfaceHeight = 150;

// The small picture of a frame, stretched to the size, rows in the frame's memory order.
QImage subPicture(const unsigned char *frame, int width, int height, const QSize &size,
                  Qt::TransformationMode mode) {
    const QImage wrapped(frame, width, height, width * 4, QImage::Format_RGB32);
    return wrapped.scaled(size, Qt::IgnoreAspectRatio, mode);
}

} // namespace

void CameraLoop::run(LoopContext &context, const std::string &deviceName) {
    platform::nameThisThread("vh-camera-loop");
    SourceRoles &roles = context.sourceRoles();
    OutputSink &sink = context.sink();
    CCaptureVideo &camera = context.camera();
    const SourceSlot slot = roles.claim(SourceCamera);
    if (slot == SourceSlot::None) {
        // Both roles are taken: this loop has nothing to fill.
        context.cameraGaveUp();
        context.cameraLoopFinished(CameraStop::ByUser);
        return;
    }
    const QSize drawing = context.drawingSize();
    GLFWwindow *surface =
        slot == SourceSlot::Main
            ? createHiddenGlSurface(context.drawingReady(), drawing.width(), drawing.height())
            : createHiddenGlSurface(context.drawingReady(), kSubSurfaceWidth, kSubSurfaceHeight);
    if (!surface) {
        roles.release(SourceCamera);
        context.warn(kGlFailureText);
        context.cameraGaveUp();
        context.cameraLoopFinished(CameraStop::GlFailure);
        return;
    }
    context.rolesChanged();

    const OutputGeometry out = context.frameSettings().output;
    std::unique_ptr<CFaceBeauty> beauty;
    bool started = false;
    if (context.cameraWanted()) {
        beauty = std::make_unique<CFaceBeauty>();
        beauty->Init(out.width, out.height);
        const QSize chosen = context.frameSettings().chosenSize;
        camera.setFrameSize(chosen.width(), chosen.height());
        started = camera.start(deviceName, nullptr, false, chosen.width(), chosen.height()) == 0;
        if (!started) {
            context.warn(kCameraBusyText);
            context.cameraGaveUp();
            destroyHiddenGlSurface(surface);
            if (roles.release(SourceCamera) == SourceSlot::Main)
                context.showIdlePicture();
            fuDestroyAllItems();
            beauty.reset();
            context.cameraLoopFinished(CameraStop::Busy);
            return;
        }
        sink.setFlag(out.high());
        context.cameraStarted();
    }

    FrameBuffer working = makeFrameBuffer(out.frameBytes());
    PreviewPictureMaker previewMaker(out.width, out.height);
    bool deviceLost = false;
    // Frames go out on a fixed beat: the next slot is 50 ms after the previous one, whatever
    // the frame took, so the work of a frame does not stretch the period. Each camera frame is
    // taken once, by swapping buffers with the capture: a camera slower than the beat is
    // followed frame by frame, and one that is late by a few milliseconds is still taken in its
    // slot.
    auto nextSlot = std::chrono::steady_clock::now();
    while (context.cameraWanted() && started) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (camera.streamFailed()) {
            deviceLost = true;
            break;
        }
        if (!camera.takeFrame(working, out.high(), kFrameWait)) {
            pumpGlEvents();
            nextSlot = std::chrono::steady_clock::now();
            continue;
        }
        const FrameSettings frame = context.frameSettings();
        const EffectSnapshot &effects = frame.effects;
        beauty->Render(&working, *effects.beautyLevels, *effects.filterNames, effects.propIndex,
                       effects.propVariant);
        // Alpha becomes 255 where the frame is copied on (last frame, box); the preview
        // ignores it and the feed drops it, so the frame itself needs no separate pass.

        if (frame.roles.main == SourceCamera) {
            const QImage &picture = previewMaker.make(working.get());
            PipBox box;
            if (frame.roles.sub == SourceScreen && frame.screenDialogOpen) {
                const QSize sub = sink.subScreenSize();
                box = pipBoxFor(out.width, out.height, sub.width(), sub.height());
            }
            sink.publishMain(working.get(), out, box, picture);
        } else if (frame.roles.sub == SourceCamera) {
            const QSize size = sink.subScreenSize();
            if (size.width() > 0 && size.height() > 0) {
                const QImage small =
                    subPicture(working.get(), out.width, out.height, size,
                               out.high() ? Qt::FastTransformation : Qt::SmoothTransformation);
                sink.publishSub(small, out,
                                pipBoxFor(out.width, out.height, size.width(), size.height()));
            }
        }
        pumpGlEvents();
        nextSlot += kFramePeriod;
        const auto now = std::chrono::steady_clock::now();
        if (nextSlot < now)
            nextSlot = now; // a frame that overran its slot starts the beat again
        std::this_thread::sleep_until(nextSlot);
    }

    if (deviceLost) {
        // The camera went away while streaming: end as after a start that failed.
        context.warn(kCameraBusyText);
        context.cameraGaveUp();
        camera.stop(true);
    }
    destroyHiddenGlSurface(surface);
    if (roles.release(SourceCamera) == SourceSlot::Main)
        context.showIdlePicture();
    if (beauty) {
        fuDestroyAllItems();
        beauty.reset();
    }
    context.cameraLoopFinished(deviceLost ? CameraStop::Lost : CameraStop::ByUser);
}
