/*
 * Moves frames from the camera and the screen to the preview, the sub screen and the feed.
 * cameraLoop and screenLoop can run side by side: each claims the main slot in CaptureManager if
 * it is free, else the sub slot, and gives it back at its end. The main source writes the output
 * picture around the box meant for the sub source, which fills that box, so both meet in the same
 * feed and last-frame buffers. Each loop checks its running flag once per frame and reports its
 * end as its last step.
 */
#include "engine/FrameLoops.h"

#include "capture/CCaptureVideo.h"
#include "effects/CFaceBeauty.h"
#include "engine/CaptureManager.h"
#include "engine/FrameFeed.h"
#include "engine/FramePixels.h"
#include "engine/GlSurface.h"
#include "engine/PreviewPicture.h"
#include "engine/PreviewPictureMaker.h"
#include "engine/StudioWindowInterface.h"
#include "platform/WarnMessage.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <funama.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace {

const char kGlFailureText[] = "您的电脑显卡驱动版本过低, 请升级显卡驱动之后再来使用!";
const char kCameraBusyText[] = "摄像头已在别处使用了！";
// Slept after each frame's work, not measured from its start, so the loops stay below 20 frames a
// second and notice a stop up to one frame's work plus 50 ms later.
constexpr auto kFramePeriod = std::chrono::milliseconds(50);

struct OutputGeometry {
    int width = 640;
    int height = 480;
    bool high() const { return width == 1280; }
    std::size_t frameBytes() const { return static_cast<std::size_t>(width) * height * 4; }
};

// A size other than exactly 1280 x 720 becomes 640 x 480, 1920 x 1080 included. high() can
// therefore test the width alone.
OutputGeometry outputOf(const CaptureManager &engine) {
    OutputGeometry geometry;
    if (engine.outWidth == 1280 && engine.outHeight == 720) {
        geometry.width = 1280;
        geometry.height = 720;
    }
    return geometry;
}

QSize sinkSize(PictureSink *sink) {
    return sink ? sink->pictureSize() : QSize(0, 0);
}

void handOver(PictureSink *sink, const QImage &picture) {
    if (!sink)
        return;
    sink->setPicture(picture);
}

// Writes the main source's frame into the feed and the last-frame buffer of its size.
void publishMain(CaptureManager &engine, const unsigned char *frame, const OutputGeometry &out,
                 const PipBox &box) {
    unsigned char *feed = out.high() ? engine.feed->picture1280() : engine.feed->picture640();
    unsigned char *last = out.high() ? engine.lastFrame1280.get() : engine.lastFrame640.get();
    copyFrameOutside(frame, out.width, out.height, box, feed, last);
}

// The small picture of a frame, stretched to w x h, rows in the frame's memory order.
QImage subPicture(const unsigned char *frame, int width, int height, const QSize &size,
                  Qt::TransformationMode mode) {
    // Wraps the frame without a copy. If size equals the frame's, scaled returns an image on that
    // same memory, so use the result before the frame is written again.
    const QImage wrapped(frame, width, height, width * 4, QImage::Format_RGB32);
    return wrapped.scaled(size, Qt::IgnoreAspectRatio, mode);
}

void fillBox(CaptureManager &engine, const QImage &picture, const OutputGeometry &out,
             const PipBox &box) {
    if (box.width <= 0 || box.height <= 0)
        return;
    QImage fitted = picture;
    // The picture can come in the size of the sub screen, while the box is worked out for the
    // output picture, so the two may differ.
    if (picture.width() != box.width || picture.height() != box.height)
        fitted =
            picture.scaled(box.width, box.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    fitted = fitted.convertToFormat(QImage::Format_RGB32);
    unsigned char *feed = out.high() ? engine.feed->picture1280() : engine.feed->picture640();
    unsigned char *last = out.high() ? engine.lastFrame1280.get() : engine.lastFrame640.get();
    fillPipBox(fitted.constBits(), fitted.bytesPerLine(), out.width, box, feed, last);
}

// Runs the hand-off under the widget's lock, then asks for the repaint on the GUI thread.
template <typename HandOff> void underPictureLock(PictureSink *sink, HandOff handOff) {
    {
        std::unique_lock<CCodecMutex> guard;
        // Without a sink the guard stays empty and the hand-off still runs, so the feed is written
        // even when there is no window.
        if (sink)
            guard = std::unique_lock<CCodecMutex>(sink->pictureLock());
        handOff();
    }
    if (sink)
        sink->requestRepaint();
}

void cameraOff(CaptureManager &engine) {
    if (engine.mainWidget)
        engine.mainWidget->setCameraButtonOff();
}

} // namespace

// cameraLoopDone is 0 from the start and becomes 1 on each way out, after the last other use of
// engine, so it can be waited on. A surface that cannot be made, a start that fails and a stream
// that breaks all end with cameraRunning 0, the button off and no slot held by the camera.
void cameraLoop(CaptureManager *enginePointer, std::string deviceName) {
    CaptureManager &engine = *enginePointer;
    engine.cameraLoopDone = 0;

    GLFWwindow *surface = nullptr;
    // The slot is claimed only once the surface exists, so a failure there leaves it free for
    // another source.
    if (engine.mainSource == SourceNone) {
        surface = createHiddenGlSurface(engine, engine.baseWidth, engine.baseHeight);
        engine.glWindowMain = surface;
        if (surface)
            engine.mainSource = SourceCamera;
    } else if (engine.subSource == SourceNone) {
        surface = createHiddenGlSurface(engine, 200, 150);
        engine.glWindowSub = surface;
        if (surface)
            engine.subSource = SourceCamera;
    } else {
        engine.cameraLoopDone = 1;
        return;
    }
    if (!surface) {
        platform::showWarnMessage(kGlFailureText, "Warn");
        engine.cameraRunning = 0;
        cameraOff(engine);
        engine.cameraLoopDone = 1;
        return;
    }

    const OutputGeometry out = outputOf(engine);
    std::unique_ptr<CFaceBeauty> beauty;
    bool started = false;
    // A stop may arrive while the surface is being made; then no capture starts, the frame loop is
    // skipped and the cleanup at the end still runs.
    if (engine.cameraRunning) {
        beauty = std::make_unique<CFaceBeauty>();
        beauty->Init(out.width, out.height);
        engine.capture->setFrameSize(engine.outWidth, engine.outHeight);
        started = engine.capture->start(deviceName, nullptr, false, engine.outWidth,
                                        engine.outHeight) == 0;
        if (!started) {
            platform::showWarnMessage(kCameraBusyText, "Warn");
            engine.cameraRunning = 0;
            destroyHiddenGlSurface(surface);
            surface = nullptr;
            engine.showBackground();
            fuDestroyAllItems();
            cameraOff(engine);
            // Only the slot this loop claimed holds SourceCamera, so testing both frees the right
            // one and leaves a screen source alone.
            if (engine.mainSource == SourceCamera)
                engine.mainSource = SourceNone;
            if (engine.subSource == SourceCamera)
                engine.subSource = SourceNone;
            beauty.reset();
            engine.glWindowMain = engine.glWindowSub = nullptr;
            engine.cameraLoopDone = 1;
            return;
        }
        unsigned char *flag = engine.feed->flagByte();
        if (engine.outWidth == 1280 && engine.outHeight == 720)
            *flag = 2;
        else if (engine.outWidth == 640 && engine.outHeight == 480)
            *flag = 1;
    }

    FrameBuffer working = makeFrameBuffer(out.frameBytes());
    PreviewPictureMaker previewMaker(out.width, out.height);
    bool deviceLost = false;
    while (engine.cameraRunning && started) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // Checked before the copy, so a stream that has failed does not get its last frame shown
        // again.
        if (engine.capture->streamFailed()) {
            deviceLost = true;
            break;
        }
        {
            // The lock covers the copy only; rendering then works on a private frame while the
            // capture is free to write the next one.
            std::lock_guard<CCodecMutex> guard(engine.capture->frameLock());
            const FrameBuffer &source =
                out.high() ? engine.capture->frame1280 : engine.capture->frame640;
            std::memcpy(working.get(), source.get(), out.frameBytes());
        }
        beauty->Render(&working, engine.beautyLevelsSnapshot(), engine.filterNamesSnapshot(),
                       engine.propIndex, engine.propVariant);
        // Alpha becomes 255 where the frame is copied on (last frame, box); the preview
        // ignores it and the feed drops it, so the frame itself needs no separate pass.

        StudioWindowInterface *window = engine.mainWidget;
        if (engine.mainSource == SourceCamera) {
            PictureSink *preview = window ? window->previewHost() : nullptr;
            const QImage &picture =
                previewMaker.make(working.get(), engine.recording, engine.recordStart);
            underPictureLock(preview, [&] {
                handOver(preview, picture);
                const QSize sub = sinkSize(window ? window->subScreen() : nullptr);
                PipBox box;
                // Room is left for the box only while the screen loop would fill it: with
                // screenDialogOpen false that loop writes nothing to the feed, and a box left out
                // here would keep old pixels.
                if (engine.subSource == SourceScreen && engine.screenDialogOpen)
                    box = pipBoxFor(out.width, out.height, sub.width(), sub.height());
                publishMain(engine, working.get(), out, box);
            });
        } else if (engine.subSource == SourceCamera) {
            PictureSink *subScreen = window ? window->subScreen() : nullptr;
            underPictureLock(subScreen, [&] {
                const QSize size = sinkSize(subScreen);
                // With no sub screen, or one without a size, there is nothing to scale to. The
                // return leaves the lambda only; the loop goes on.
                if (size.width() <= 0 || size.height() <= 0)
                    return;
                const QImage small =
                    subPicture(working.get(), out.width, out.height, size,
                               out.high() ? Qt::FastTransformation : Qt::SmoothTransformation);
                // The widget gets a vertically flipped copy, while fillBox takes the unflipped
                // picture, because the feed keeps the frame's row order.
                handOver(subScreen, small.mirrored(false, true));
                fillBox(engine, small, out,
                        pipBoxFor(out.width, out.height, size.width(), size.height()));
            });
        }
        pumpGlEvents();
        std::this_thread::sleep_for(kFramePeriod);
    }

    if (deviceLost) {
        // The camera went away while streaming: end as after a start that failed.
        platform::showWarnMessage(kCameraBusyText, "Warn");
        engine.cameraRunning = 0;
        engine.capture->stop(true);
        cameraOff(engine);
    }
    destroyHiddenGlSurface(surface);
    engine.glWindowMain = engine.glWindowSub = nullptr;
    // The background is shown while the slot is still taken, so another source cannot claim it in
    // between. A camera in the sub slot shows no background, as the main picture is not its own.
    if (engine.mainSource == SourceCamera) {
        engine.showBackground();
        engine.mainSource = SourceNone;
    }
    if (engine.subSource == SourceCamera)
        engine.subSource = SourceNone;
    if (beauty) {
        fuDestroyAllItems();
        beauty.reset();
    }
    engine.cameraLoopDone = 1;
}

// Follows the same plan as cameraLoop but needs no surface, as nothing is rendered with OpenGL.
// Screen frames are 640 x 480 throughout, and the larger output is reached by scaling.
// screenLoopActive is only cleared here, as the last step, never set.
void screenLoop(CaptureManager *enginePointer) {
    CaptureManager &engine = *enginePointer;
    if (engine.mainSource == SourceNone) {
        engine.mainSource = SourceScreen;
    } else if (engine.subSource == SourceNone) {
        engine.subSource = SourceScreen;
    } else {
        engine.screenLoopActive = 0;
        return;
    }

    FrameBuffer working = makeFrameBuffer(kFrame640Bytes);
    PreviewPictureMaker previewMaker(640, 480);
    while (engine.screenRunning) {
        {
            std::lock_guard<CCodecMutex> guard(engine.screenFrameLock);
            std::memcpy(working.get(), engine.screenFrame.get(), kFrame640Bytes);
        }
        StudioWindowInterface *window = engine.mainWidget;
        // Worked out again for each frame, since the camera can start or stop meanwhile. The large
        // size counts only while the camera runs: with 1280 x 720 configured and the camera off,
        // the screen goes out as 640 x 480.
        const OutputGeometry configured = outputOf(engine);
        const bool toHigh = configured.high() && engine.cameraRunning;
        OutputGeometry out;
        if (toHigh) {
            out.width = 1280;
            out.height = 720;
        }
        if (engine.mainSource == SourceScreen) {
            PictureSink *preview = window ? window->previewHost() : nullptr;
            const QImage &picture =
                previewMaker.make(working.get(), engine.recording, engine.recordStart);
            underPictureLock(preview, [&] {
                handOver(preview, picture);
                const QSize sub = sinkSize(window ? window->subScreen() : nullptr);
                // With the dialog closed the preview still gets its picture, but neither the feed
                // nor the last-frame buffer is touched.
                if (!engine.screenDialogOpen)
                    return;
                PipBox box;
                if (engine.subSource == SourceCamera)
                    box = pipBoxFor(out.width, out.height, sub.width(), sub.height());
                if (!toHigh) {
                    publishMain(engine, working.get(), out, box);
                    return;
                }
                // The width grows 2 times and the height 1.5 times, so the 4:3 picture is
                // stretched to 16:9. A row of the result is 5,120 bytes without padding, so its
                // bits can be passed on as a plain frame.
                const QImage wrapped(working.get(), 640, 480, 640 * 4, QImage::Format_RGB32);
                const QImage large =
                    wrapped.scaled(1280, 720, Qt::IgnoreAspectRatio, Qt::FastTransformation);
                publishMain(engine, large.constBits(), out, box);
            });
        } else if (engine.subSource == SourceScreen) {
            PictureSink *subScreen = window ? window->subScreen() : nullptr;
            underPictureLock(subScreen, [&] {
                const QSize size = sinkSize(subScreen);
                if (size.width() <= 0 || size.height() <= 0)
                    return;
                const QImage small =
                    subPicture(working.get(), 640, 480, size, Qt::SmoothTransformation);
                handOver(subScreen, small.mirrored(false, true));
                if (!engine.screenDialogOpen)
                    return;
                const PipBox box = pipBoxFor(out.width, out.height, size.width(), size.height());
                // For the large output the box picture is scaled smoothly, straight from the
                // frame; small would have to be scaled a second time, with the fast method.
                fillBox(engine,
                        toHigh ? subPicture(working.get(), 640, 480, QSize(box.width, box.height),
                                            Qt::SmoothTransformation)
                               : small,
                        out, box);
            });
        }
        std::this_thread::sleep_for(kFramePeriod);
    }

    // The same order as at the end of cameraLoop: background first, then the slot, and the flag
    // last.
    if (engine.mainSource == SourceScreen) {
        engine.showBackground();
        engine.mainSource = SourceNone;
    }
    if (engine.subSource == SourceScreen)
        engine.subSource = SourceNone;
    engine.screenLoopActive = 0;
}
