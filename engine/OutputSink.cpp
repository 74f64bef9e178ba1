#include "engine/OutputSink.h"

#include "engine/FrameFeed.h"
#include "engine/PreviewPicture.h"
#include "engine/StudioWindowInterface.h"

#include <cstring>

OutputSink::OutputSink(std::shared_ptr<VideoOutputIo> cameraOutputIo)
    : m_feed(std::make_unique<FrameFeed>()), m_last640(makeFrameBuffer(kFrame640Bytes)),
      m_last1280(makeFrameBuffer(kFrame1280Bytes)) {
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
    unsigned char *last = out.high() ? m_last1280.get() : m_last640.get();
    copyFrameOutside(frame, out.width, out.height, box, picture, last);
    m_lastLarge = out.high();
    // The box holds what the small source filled last: the whole output picture goes on.
    m_feed->pictureWritten(out.high());
    m_framesPublished.fetch_add(1, std::memory_order_relaxed);
}

void OutputSink::publishSub(const QImage &picture, const OutputGeometry &out, const PipBox &box,
                            const QImage &boxPicture) {
    std::lock_guard<std::mutex> guard(m_lock);
    deliver(m_subScreen, picture.mirrored(false, true));
    if (box.width <= 0 || box.height <= 0)
        return;
    QImage fitted = boxPicture.isNull() ? picture : boxPicture;
    if (fitted.width() != box.width || fitted.height() != box.height)
        fitted =
            fitted.scaled(box.width, box.height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    fitted = fitted.convertToFormat(QImage::Format_RGB32);
    unsigned char *target = out.high() ? m_feed->picture1280() : m_feed->picture640();
    unsigned char *last = out.high() ? m_last1280.get() : m_last640.get();
    fillPipBox(fitted.constBits(), fitted.bytesPerLine(), out.width, box, target, last);
}

int OutputSink::publishStill(const QImage &picture) {
    if (picture.isNull())
        return -1;
    QImage fitted = picture.convertToFormat(QImage::Format_RGB32);
    if (fitted.width() != 640 || fitted.height() != 480)
        fitted = fitted.scaled(640, 480, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage bottomUp = fitted.mirrored(false, true);
    std::lock_guard<std::mutex> guard(m_lock);
    m_feed->setFlag(FrameFeed::kFlagSmall);
    m_feed->publishFrame(bottomUp.constBits(), 640, 480);
    for (int row = 0; row < 480; ++row)
        std::memcpy(m_last640.get() + static_cast<std::size_t>(row) * 640 * 4,
                    bottomUp.constScanLine(row), 640 * 4);
    setOpaque(m_last640.get(), 640u * 480u);
    m_lastLarge = false;
    deliver(m_preview, fitted);
    return 0;
}

int OutputSink::showIdlePicture(const std::string &path, bool large) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_feed->showIdlePicture(path, large, m_last640.get()) != 0)
        return -1;
    // A slideshow or a source of the other size may have left the flag pointing at the other
    // object, whose picture would then stay frozen for every reader.
    m_feed->setFlag(large ? FrameFeed::kFlagLarge : FrameFeed::kFlagSmall);
    m_lastLarge = false;
    deliver(m_preview, uprightPicture(m_last640.get(), 640, 480));
    return 0;
}

int OutputSink::replaceIdlePicture(const std::string &path) {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_feed->replaceIdlePicture(path, m_last640.get()) != 0)
        return -1;
    m_lastLarge = false;
    deliver(m_preview, uprightPicture(m_last640.get(), 640, 480));
    return 0;
}

int OutputSink::publishStartupPicture(const std::string &path) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_feed->publishStartupPicture(path);
}

QImage OutputSink::snapshot() const {
    std::lock_guard<std::mutex> guard(m_lock);
    const OutputGeometry written = m_lastLarge ? OutputGeometry::large() : OutputGeometry();
    return uprightPicture(m_lastLarge ? m_last1280.get() : m_last640.get(), written.width,
                          written.height);
}
