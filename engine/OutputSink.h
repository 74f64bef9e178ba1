#pragma once
// Where every finished picture goes: the shared-memory feed (and through it the virtual
// camera), the output snapshot, and the two picture widgets. The feed's own copy of each
// picture is also the last-written frame the snapshot and the box are made from, so a frame is
// written once here. One lock guards every output buffer, so a loop that writes the main picture
// and another that fills the small box, or a source that ends and puts the idle picture back,
// never interleave inside one frame.
#include "engine/FrameFeed.h"
#include "engine/FramePixels.h"
#include "engine/FrameSettings.h"
#include "engine/OutputView.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

class PictureSink;
class VideoOutputIo;

class OutputSink : public OutputView {
public:
    // Maps the feed and starts the virtual camera on io (null: the machine's own devices).
    explicit OutputSink(std::shared_ptr<VideoOutputIo> cameraOutputIo = nullptr);
    ~OutputSink() override;
    OutputSink(const OutputSink &) = delete;
    OutputSink &operator=(const OutputSink &) = delete;

    // The widgets that show the main picture and the small picture (either may be null).
    // Returns only when no producer uses the previous ones any more.
    void attachPictureSinks(PictureSink *preview, PictureSink *subScreen);
    // Size of the small-picture widget; (0, 0) without one.
    QSize subScreenSize() const;

    // Empty while the feed is fully available; otherwise one sentence for the user.
    std::string feedUnavailableReason() const;
    // Offers the picture as a PipeWire camera too (at the output's size first).
    void startPipeWireCamera(int width, int height);
    // Where other programs find the picture as a camera now.
    FrameFeed::CameraOutputs cameraOutputs() const;
    void setFlag(bool large);

    // --- from the loops -----------------------------------------------------------------------
    // The main source's frame (4 bytes per pixel, bottom-up) into the output of its size,
    // leaving the picture-in-picture box out, and its preview picture to the preview. A null
    // frame updates the preview only.
    void publishMain(const unsigned char *frame, const OutputGeometry &out, const PipBox &box,
                     const QImage &preview);
    // The small source's picture (rows in the frame's memory order, any size) to the
    // small-picture widget (flipped upright) and, when the box is set, into the output's box
    // (boxPicture when given, else the same picture).
    void publishSub(const QImage &picture, const OutputGeometry &out, const PipBox &box,
                    const QImage &boxPicture = QImage());

    // --- from the engine ----------------------------------------------------------------------
    // The slideshow's picture: 640 x 480 into the feed with flag "small", the last frame and
    // the preview.
    int publishStill(const QImage &picture);
    // No source fills the output: the idle picture into the feed at the output's size, the flag
    // set to that size so every reader shows it, and its 640 x 480 version to the preview.
    int showIdlePicture(const std::string &path, bool large);
    // A new idle picture chosen while no source runs.
    int replaceIdlePicture(const std::string &path);
    int publishStartupPicture(const std::string &path);
    // The output picture last written, upright, at the size it was written.
    QImage snapshot() const override;
    // The snapshot saved as a picture file (the format follows the extension). 0 or -1.
    int saveSnapshot(const std::string &path) const;
    // Frames the loops have published into the output since start (a running total, read
    // without the lock).
    quint64 framesPublished() const { return m_framesPublished.load(std::memory_order_relaxed); }

private:
    void deliver(PictureSink *sink, const QImage &picture);
    // Which picture the output holds last: a feed picture, or the idle picture's 640 x 480
    // version (which the large feed picture does not have).
    enum class LastWritten { Feed640, Feed1280, Idle640 };

    mutable std::mutex m_lock; // guards everything below
    std::unique_ptr<FrameFeed> m_feed;
    LastWritten m_lastWritten = LastWritten::Feed640;
    std::atomic<quint64> m_framesPublished{0};
    PictureSink *m_preview = nullptr;
    PictureSink *m_subScreen = nullptr;
};
