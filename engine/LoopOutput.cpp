/*
 * Routes a loop's finished pictures to the feed and last-frame buffers that match the output size,
 * and looks up the two widgets for it. publishMain copies everything except the picture-in-picture
 * box and fillBox writes just that box, so a main and a small source share one picture. The
 * widgets are fetched through the studio window on each call and may be null.
 */
#include "engine/LoopOutput.h"

#include "engine/CaptureManager.h"
#include "engine/FrameFeed.h"

PictureSink *LoopOutput::preview() const {
    StudioWindowInterface *window = m_engine.studioWindow();
    return window ? window->previewHost() : nullptr;
}

PictureSink *LoopOutput::subScreen() const {
    StudioWindowInterface *window = m_engine.studioWindow();
    return window ? window->subScreen() : nullptr;
}

QSize LoopOutput::sinkSize(PictureSink *sink) {
    return sink ? sink->pictureSize() : QSize(0, 0);
}

void LoopOutput::publishMain(const unsigned char *frame, const OutputGeometry &out,
                             const PipBox &box) {
    FrameFeed &feed = *m_engine.feed;
    unsigned char *picture = out.high() ? feed.picture1280() : feed.picture640();
    unsigned char *last = out.high() ? m_engine.lastFrame1280.get() : m_engine.lastFrame640.get();
    copyFrameOutside(frame, out.width, out.height, box, picture, last);
    m_engine.m_lastOutputLarge = out.high();
    // With the box the small source filled last: the whole output picture.
    feed.pictureWritten(out.high());
}

void LoopOutput::fillBox(const QImage &picture, const OutputGeometry &out, const PipBox &box) {
    if (box.width <= 0 || box.height <= 0)
        return;
    QImage fitted = picture;
    if (picture.width() != box.width || picture.height() != box.height)
        fitted =
            picture.scaled(box.width, box.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // fillPipBox copies four bytes per pixel, which RGB32 guarantees whatever format came in.
    fitted = fitted.convertToFormat(QImage::Format_RGB32);
    FrameFeed &feed = *m_engine.feed;
    unsigned char *target = out.high() ? feed.picture1280() : feed.picture640();
    unsigned char *last = out.high() ? m_engine.lastFrame1280.get() : m_engine.lastFrame640.get();
    // A 320 x 180 box at width 1280 lands in columns 960 to 1279 of the first 180 rows.
    fillPipBox(fitted.constBits(), fitted.bytesPerLine(), out.width, box, target, last);
}

QImage LoopOutput::subPicture(const unsigned char *frame, int width, int height, const QSize &size,
                              Qt::TransformationMode mode) {
    // Borrows the frame's memory without copying, so the frame must stay valid during the scaling.
    const QImage wrapped(frame, width, height, width * 4, QImage::Format_RGB32);
    return wrapped.scaled(size, Qt::IgnoreAspectRatio, mode);
}
