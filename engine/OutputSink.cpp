/*
 * Serialises the writers of the output behind one mutex: main frames, small pictures, stills and
 * idle pictures go into the feed, and matching pictures go to the widgets. publishMain,
 * publishStill and the two idle-picture calls record in m_lastWritten which buffer they filled,
 * and snapshot reads that buffer back, turned upright. publishMain skips the picture-in-picture
 * box and publishSub fills only that box, so the two combine into one picture. The mutex is not
 * recursive, so a method holding it must not call another that takes it.
 */
#include "engine/OutputSink.h"

#include "engine/FrameFeed.h"
#include "engine/PreviewPicture.h"
#include "engine/StudioWindowInterface.h"
#include "platform/Log.h"

#include <cstring>

namespace {

// A feed picture (blue, green, red; bottom-up) as the 4-byte upright picture the windows use.
QImage uprightFeedPicture(const unsigned char *picture, int width, int height) {
    // Wraps the buffer without copying; the mirroring then makes the copy, so the returned image
    // no longer depends on the feed once the lock is released.
    const QImage wrapped(picture, width, height, width * 3, QImage::Format_BGR888);
    return wrapped.mirrored(false, true).convertToFormat(QImage::Format_RGB32);
}

} // namespace

OutputSink::OutputSink(std::shared_ptr<VideoOutputIo> cameraOutputIo)
    : m_feed(std::make_unique<FrameFeed>()) {
    m_feed->startCameraOutput(std::move(cameraOutputIo));
}

OutputSink::~OutputSink() = default;

void OutputSink::attachPictureSinks(PictureSink *preview, PictureSink *subScreen) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_preview = preview;
    m_subScreen = subScreen;
}

QSize OutputSink::subScreenSize() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_subScreen ? m_subScreen->pictureSize() : QSize(0, 0);
}

std::string OutputSink::feedUnavailableReason() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_feed->unavailableReason();
}

void OutputSink::startPipeWireCamera(int width, int height) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_feed->startPipeWireCamera(width, height);
}

FrameFeed::CameraOutputs OutputSink::cameraOutputs() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_feed->cameraOutputs();
}

void OutputSink::setFlag(bool large) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_feed->setFlag(large ? FrameFeed::kFlagLarge : FrameFeed::kFlagSmall);
}

// Called with m_lock held: the widget cannot be detached meanwhile, and its own setPicture
// only swaps an implicitly shared picture, so the lock is held for microseconds.
void OutputSink::deliver(PictureSink *sink, const QImage &picture) {
    if (!sink)
        return;
    sink->setPicture(picture);
    sink->requestRepaint();
}

void OutputSink::publishMain(const unsigned char *frame, const OutputGeometry &out,
                             const PipBox &box, const QImage &preview) {
    std::lock_guard<std::mutex> guard(m_lock);
    deliver(m_preview, preview);
    if (!frame)
        return;
    unsigned char *picture = out.high() ? m_feed->picture1280() : m_feed->picture640();
    {
        // The inner scope ends the picture lock before pictureWritten runs. With no last-frame
        // buffer given, copyFrameOutside takes its non-streaming path.
        const auto writing = m_feed->lockPictures();
        copyFrameOutside(frame, out.width, out.height, box, picture, nullptr);
    }
    m_lastWritten = out.high() ? LastWritten::Feed1280 : LastWritten::Feed640;
    // The box holds what the small source filled last: the whole output picture goes on.
    m_feed->pictureWritten(out.high());
    // Relaxed order is enough, since the total is read on its own and guards no other data.
    m_framesPublished.fetch_add(1, std::memory_order_relaxed);
}

// Neither calls pictureWritten nor counts a frame, as publishMain does both. The pixels written
// here survive later main frames of the same box, because publishMain skips them.
void OutputSink::publishSub(const QImage &picture, const OutputGeometry &out, const PipBox &box,
                            const QImage &boxPicture) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Only the widget needs the picture upright; the box keeps the feed's bottom-up row order.
    deliver(m_subScreen, picture.mirrored(false, true));
    if (box.width <= 0 || box.height <= 0)
        return;
    QImage fitted = boxPicture.isNull() ? picture : boxPicture;
    // A 160 x 120 picture for a 320 x 180 box is stretched without keeping its proportions.
    if (fitted.width() != box.width || fitted.height() != box.height)
        fitted =
            fitted.scaled(box.width, box.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    fitted = fitted.convertToFormat(QImage::Format_RGB32);
    unsigned char *target = out.high() ? m_feed->picture1280() : m_feed->picture640();
    // Taken after the scaling and conversion, so the picture lock covers just the copy.
    const auto writing = m_feed->lockPictures();
    fillPipBox(fitted.constBits(), fitted.bytesPerLine(), out.width, box, target, nullptr);
}

int OutputSink::publishStill(const QImage &picture) {
    if (picture.isNull())
        return -1;
    QImage fitted = picture.convertToFormat(QImage::Format_RGB32);
    if (fitted.width() != 640 || fitted.height() != 480)
        fitted = fitted.scaled(640, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The feed stores rows bottom-up, while the preview below gets the upright version. All
    // conversion is done before m_lock is taken, so the loops are not held up by it.
    const QImage bottomUp = fitted.mirrored(false, true);
    std::lock_guard<std::mutex> guard(m_lock);
    m_feed->setFlag(FrameFeed::kFlagSmall);
    m_feed->publishFrame(bottomUp.constBits(), 640, 480);
    m_lastWritten = LastWritten::Feed640;
    deliver(m_preview, fitted);
    return 0;
}

int OutputSink::showIdlePicture(const std::string &path, bool large) {
    std::lock_guard<std::mutex> guard(m_lock);
    // On failure the method leaves the flag, m_lastWritten and the preview as they were.
    if (m_feed->showIdlePicture(path, large) != 0)
        return -1;
    // A slideshow or a source of the other size may have left the flag pointing at the other
    // object, whose picture would then stay frozen for every reader.
    m_feed->setFlag(large ? FrameFeed::kFlagLarge : FrameFeed::kFlagSmall);
    // Holds for the large size too: snapshot then returns the 640 x 480 version.
    m_lastWritten = LastWritten::Idle640;
    deliver(m_preview, uprightFeedPicture(m_feed->idle640(), 640, 480));
    return 0;
}

int OutputSink::replaceIdlePicture(const std::string &path) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_feed->replaceIdlePicture(path) != 0)
        return -1;
    m_lastWritten = LastWritten::Idle640;
    deliver(m_preview, uprightFeedPicture(m_feed->idle640(), 640, 480));
    return 0;
}

int OutputSink::publishStartupPicture(const std::string &path) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_feed->publishStartupPicture(path);
}

QImage OutputSink::snapshot() const {
    std::lock_guard<std::mutex> guard(m_lock);
    switch (m_lastWritten) {
    case LastWritten::Feed1280:
        return uprightFeedPicture(m_feed->picture1280(), 1280, 720);
    case LastWritten::Idle640:
        return uprightFeedPicture(m_feed->idle640(), 640, 480);
    case LastWritten::Feed640:
        break;
    }
    return uprightFeedPicture(m_feed->picture640(), 640, 480);
}

int OutputSink::saveSnapshot(const std::string &path) const {
    // snapshot takes and releases m_lock itself, so the slow file write does not block the loops.
    const QImage picture = snapshot();
    if (picture.isNull() || !picture.save(QString::fromStdString(path))) {
        writeLog("snapshot: " + path + " could not be written");
        return -1;
    }
    return 0;
}
