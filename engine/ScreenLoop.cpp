/*
 * Claims an output slot for the desktop, then on each pass copies the newest grabbed frame, takes
 * one set of settings and publishes to the slot the roles name at that moment. The role is looked
 * up again every pass, so a swap with the camera takes effect without restarting the loop. When
 * the run flag drops, the slot is given back and the end is reported last.
 */
#include "engine/ScreenLoop.h"

#include "capture/FrameBuffer.h"
#include "engine/LoopContext.h"
#include "engine/OutputSink.h"
#include "engine/PreviewPictureMaker.h"
#include "engine/SourceRoles.h"
#include "platform/ThreadName.h"

#include <QPainter>

#include <chrono>
#include <thread>

namespace {

constexpr auto kFramePeriod = std::chrono::milliseconds(50);
// 640 x 480 fitted into 1280 x 720 at full height.
constexpr int kLargeFitWidth = 960;
// Full height gives 720 * 640 / 480 = 960 columns, which leaves (1280 - 960) / 2 = 160 black
// columns on each side.
constexpr int kLargeFitLeft = (1280 - kLargeFitWidth) / 2;

// The QImage borrows the caller's bytes instead of copying them, so `frame` must hold 640 x 480 x
// 4 bytes and outlive the wrapper.
QImage scaledFrame(const unsigned char *frame, const QSize &size) {
    const QImage wrapped(frame, 640, 480, 640 * 4, QImage::Format_RGB32);
    return wrapped.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

void ScreenLoop::run(LoopContext &context) {
    platform::nameThisThread("vh-screen-loop");
    SourceRoles &roles = context.sourceRoles();
    OutputSink &sink = context.sink();
    // Without a slot there is nothing to release, but the end is still reported so that the owner
    // can join this thread.
    if (roles.claim(SourceScreen) == SourceSlot::None) {
        context.screenLoopFinished();
        return;
    }
    context.rolesChanged();

    FrameBuffer working = makeFrameBuffer(kFrame640Bytes);
    PreviewPictureMaker previewMaker(OutputGeometry::kSmallWidth, OutputGeometry::kSmallHeight);
    // The desktop on the large output, bars drawn once.
    QImage large(1280, 720, QImage::Format_RGB32);
    large.fill(Qt::black);
    auto nextSlot = std::chrono::steady_clock::now();
    while (context.screenWanted()) {
        context.copyScreenFrame(working.get());
        // One set of values serves the whole pass, so size, role and box are decided from the same
        // answers.
        const FrameSettings frame = context.frameSettings();
        // The desktop alone always goes out at 640 x 480; beside a camera it follows the
        // camera's size.
        const bool toHigh = frame.output.high() && frame.cameraRunning;
        const OutputGeometry out = toHigh ? OutputGeometry::large() : OutputGeometry();
        if (frame.roles.main == SourceScreen) {
            const QImage &picture = previewMaker.make(working.get());
            if (!frame.screenDialogOpen) {
                sink.publishMain(nullptr, out, PipBox(), picture);
            } else {
                PipBox box;
                if (frame.roles.sub == SourceCamera) {
                    const QSize sub = sink.subScreenSize();
                    box = pipBoxFor(out.width, out.height, sub.width(), sub.height());
                }
                if (!toHigh) {
                    // A slideshow or an earlier large camera run may have left the flag at
                    // "large": the virtual camera must read this picture.
                    sink.setFlag(false);
                    sink.publishMain(working.get(), out, box, picture);
                } else {
                    // The 4:3 desktop keeps its shape on the 16:9 output: full height, black
                    // bars left and right (a circle stays a circle).
                    const QImage wrapped(working.get(), 640, 480, 640 * 4, QImage::Format_RGB32);
                    {
                        // The inner block ends the painter before the finished pixels are read
                        // below.
                        QPainter painter(&large);
                        painter.drawImage(QRect(kLargeFitLeft, 0, kLargeFitWidth, 720), wrapped);
                    }
                    sink.publishMain(large.constBits(), out, box, picture);
                }
            }
        } else if (frame.roles.sub == SourceScreen) {
            const QSize size = sink.subScreenSize();
            if (size.width() > 0 && size.height() > 0) {
                const QImage small = scaledFrame(working.get(), size);
                if (!frame.screenDialogOpen) {
                    sink.publishSub(small, out, PipBox());
                } else {
                    const PipBox box =
                        pipBoxFor(out.width, out.height, size.width(), size.height());
                    // The second picture, scaled to the box itself, is made only for the large
                    // output; otherwise an empty image goes along.
                    sink.publishSub(small, out, box,
                                    toHigh
                                        ? scaledFrame(working.get(), QSize(box.width, box.height))
                                        : QImage());
                }
            }
        }
        nextSlot += kFramePeriod;
        const auto now = std::chrono::steady_clock::now();
        // A pass of 30 ms sleeps for the remaining 20; one of 70 ms restarts the schedule from
        // now, so lost slots are not made up in a burst.
        if (nextSlot < now)
            nextSlot = now;
        std::this_thread::sleep_until(nextSlot);
    }

    if (roles.release(SourceScreen) == SourceSlot::Main)
        context.showIdlePicture();
    // Must come last: it marks the loop as ended, after which the owner may join this thread.
    context.screenLoopFinished();
}
