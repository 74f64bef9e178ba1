#include "engine/CameraLoop.h"

#include "capture/CCaptureVideo.h"
#include "effects/CFaceBeauty.h"
#include "engine/CaptureManager.h"
#include "engine/FrameFeed.h"
#include "engine/GlSurface.h"
#include "engine/LoopOutput.h"
#include "engine/PreviewPictureMaker.h"
#include "platform/ThreadName.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <funama.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

namespace {

const char kGlFailureText[] = "您的电脑显卡驱动版本过低, 请升级显卡驱动之后再来使用!";
const char kCameraBusyText[] = "摄像头已在别处使用了！";
constexpr auto kFramePeriod = std::chrono::milliseconds(50);
constexpr int kSubSurfaceWidth = 200;
constexpr int kSubSurfaceHeight = 150;

} // namespace

void CameraLoop::run(CaptureManager &engine, const std::string &deviceName) {
    platform::nameThisThread("vh-camera-loop");
    engine.cameraLoopDone = 0;
    EngineListener *listener = engine.m_listener.load();
    const auto finish = [&engine, listener](CameraStop why) {
        if (listener)
            listener->onCameraStopped(why);
        engine.reportRoles();
        engine.cameraLoopDone = 1;
        engine.postToGui([&engine] { engine.onCameraLoopEnded(); });
    };

    const SourceSlot slot = engine.m_roles.claim(SourceCamera);
    if (slot == SourceSlot::None) {
        // Both roles are taken: this loop has nothing to fill.
        engine.cameraRunning = 0;
        finish(CameraStop::ByUser);
        return;
    }
    GLFWwindow *surface =
        slot == SourceSlot::Main
            ? createHiddenGlSurface(engine.glReady, engine.baseWidth, engine.baseHeight)
            : createHiddenGlSurface(engine.glReady, kSubSurfaceWidth, kSubSurfaceHeight);
    if (!surface) {
        engine.m_roles.release(SourceCamera);
        engine.warn(kGlFailureText);
        engine.cameraRunning = 0;
        finish(CameraStop::GlFailure);
        return;
    }
    engine.reportRoles();

    const FrameSettings startSettings = engine.frameSettings();
    const OutputGeometry out = startSettings.output;
    std::unique_ptr<CFaceBeauty> beauty;
    bool started = false;
    if (engine.cameraRunning) {
        beauty = std::make_unique<CFaceBeauty>();
        beauty->Init(out.width, out.height);
        engine.capture->setFrameSize(engine.outWidth, engine.outHeight);
        started = engine.capture->start(deviceName, nullptr, false, engine.outWidth,
                                        engine.outHeight) == 0;
        if (!started) {
            engine.warn(kCameraBusyText);
            engine.cameraRunning = 0;
            destroyHiddenGlSurface(surface);
            if (engine.m_roles.release(SourceCamera) == SourceSlot::Main)
                engine.showBackground();
            fuDestroyAllItems();
            beauty.reset();
            finish(CameraStop::Busy);
            return;
        }
        engine.feed->setFlag(out.high() ? FrameFeed::kFlagLarge : FrameFeed::kFlagSmall);
        if (listener)
            listener->onCameraStarted();
    }

    FrameBuffer working = makeFrameBuffer(out.frameBytes());
    PreviewPictureMaker previewMaker(out.width, out.height);
    LoopOutput output(engine);
    bool deviceLost = false;
    while (engine.cameraRunning && started) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (engine.capture->streamFailed()) {
            deviceLost = true;
            break;
        }
        {
            std::lock_guard<CCodecMutex> guard(engine.capture->frameLock());
            const FrameBuffer &source =
                out.high() ? engine.capture->frame1280 : engine.capture->frame640;
            std::memcpy(working.get(), source.get(), out.frameBytes());
        }
        const FrameSettings frame = engine.frameSettings();
        beauty->Render(&working, frame.beautyLevels, frame.filterNames, frame.propIndex,
                       frame.propVariant);
        // Alpha becomes 255 where the frame is copied on (last frame, box); the preview
        // ignores it and the feed drops it, so the frame itself needs no separate pass.

        if (frame.roles.main == SourceCamera) {
            PictureSink *preview = output.preview();
            const QImage &picture =
                previewMaker.make(working.get(), frame.recording, frame.recordStart);
            LoopOutput::underPictureLock(preview, [&] {
                if (preview)
                    preview->setPicture(picture);
                const QSize sub = LoopOutput::sinkSize(output.subScreen());
                PipBox box;
                if (frame.roles.sub == SourceScreen && frame.screenDialogOpen)
                    box = pipBoxFor(out.width, out.height, sub.width(), sub.height());
                output.publishMain(working.get(), out, box);
            });
        } else if (frame.roles.sub == SourceCamera) {
            PictureSink *subScreen = output.subScreen();
            LoopOutput::underPictureLock(subScreen, [&] {
                const QSize size = LoopOutput::sinkSize(subScreen);
                if (size.width() <= 0 || size.height() <= 0)
                    return;
                const QImage small = LoopOutput::subPicture(
                    working.get(), out.width, out.height, size,
                    out.high() ? Qt::FastTransformation : Qt::SmoothTransformation);
                subScreen->setPicture(small.mirrored(false, true));
                output.fillBox(small, out,
                               pipBoxFor(out.width, out.height, size.width(), size.height()));
            });
        }
        pumpGlEvents();
        std::this_thread::sleep_for(kFramePeriod);
    }

    if (deviceLost) {
        // The camera went away while streaming: end as after a start that failed.
        engine.warn(kCameraBusyText);
        engine.cameraRunning = 0;
        engine.capture->stop(true);
    }
    destroyHiddenGlSurface(surface);
    if (engine.m_roles.release(SourceCamera) == SourceSlot::Main)
        engine.showBackground();
    if (beauty) {
        fuDestroyAllItems();
        beauty.reset();
    }
    finish(deviceLost ? CameraStop::Lost : CameraStop::ByUser);
}
