#include "engine/ScreenLoop.h"

#include "engine/CaptureManager.h"
#include "engine/FrameFeed.h"
#include "engine/LoopOutput.h"
#include "engine/PreviewPictureMaker.h"
#include "platform/ThreadName.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {
constexpr auto kFramePeriod = std::chrono::milliseconds(50);
} // namespace

void ScreenLoop::run(CaptureManager &engine) {
    platform::nameThisThread("vh-screen-loop");
    const auto finish = [&engine] {
        engine.reportRoles();
        if (engine.m_listener)
            engine.m_listener.load()->onScreenLoopEnded();
        engine.screenLoopActive = 0;
        engine.postToGui([&engine] { engine.onScreenLoopEnded(); });
    };
    if (engine.m_roles.claim(SourceScreen) == SourceSlot::None) {
        finish();
        return;
    }
    engine.reportRoles();

    FrameBuffer working = makeFrameBuffer(kFrame640Bytes);
    PreviewPictureMaker previewMaker(OutputGeometry::kSmallWidth, OutputGeometry::kSmallHeight);
    LoopOutput output(engine);
    while (engine.screenRunning) {
        {
            std::lock_guard<CCodecMutex> guard(engine.screenFrameLock);
            std::memcpy(working.get(), engine.screenFrame.get(), kFrame640Bytes);
        }
        const FrameSettings frame = engine.frameSettings();
        // The desktop alone always goes out at 640 x 480; beside a camera it follows the
        // camera's size.
        const bool toHigh = frame.output.high() && frame.cameraRunning;
        const OutputGeometry out = toHigh ? OutputGeometry::large() : OutputGeometry();
        if (frame.roles.main == SourceScreen) {
            PictureSink *preview = output.preview();
            const QImage &picture =
                previewMaker.make(working.get(), frame.recording, frame.recordStart);
            LoopOutput::underPictureLock(preview, [&] {
                if (preview)
                    preview->setPicture(picture);
                const QSize sub = LoopOutput::sinkSize(output.subScreen());
                if (!frame.screenDialogOpen)
                    return;
                PipBox box;
                if (frame.roles.sub == SourceCamera)
                    box = pipBoxFor(out.width, out.height, sub.width(), sub.height());
                if (!toHigh) {
                    // A slideshow or an earlier large camera run may have left the flag at
                    // "large": the virtual camera must read this picture.
                    engine.feed->setFlag(FrameFeed::kFlagSmall);
                    output.publishMain(working.get(), out, box);
                    return;
                }
                const QImage wrapped(working.get(), 640, 480, 640 * 4, QImage::Format_RGB32);
                const QImage large =
                    wrapped.scaled(1280, 720, Qt::IgnoreAspectRatio, Qt::FastTransformation);
                output.publishMain(large.constBits(), out, box);
            });
        } else if (frame.roles.sub == SourceScreen) {
            PictureSink *subScreen = output.subScreen();
            LoopOutput::underPictureLock(subScreen, [&] {
                const QSize size = LoopOutput::sinkSize(subScreen);
                if (size.width() <= 0 || size.height() <= 0)
                    return;
                const QImage small =
                    LoopOutput::subPicture(working.get(), 640, 480, size, Qt::SmoothTransformation);
                subScreen->setPicture(small.mirrored(false, true));
                if (!frame.screenDialogOpen)
                    return;
                const PipBox box = pipBoxFor(out.width, out.height, size.width(), size.height());
                output.fillBox(toHigh ? LoopOutput::subPicture(working.get(), 640, 480,
                                                               QSize(box.width, box.height),
                                                               Qt::SmoothTransformation)
                                      : small,
                               out, box);
            });
        }
        std::this_thread::sleep_for(kFramePeriod);
    }

    if (engine.m_roles.release(SourceScreen) == SourceSlot::Main)
        engine.showBackground();
    finish();
}
