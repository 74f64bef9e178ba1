#pragma once
// What both frame loops do with a finished frame: hand pictures to the two picture widgets and
// write the output (feed and last-frame buffer of the output's size).
#include "engine/FramePixels.h"
#include "engine/FrameSettings.h"

#include <QImage>
#include <QSize>

class CaptureManager;
class PictureSink;

class LoopOutput {
public:
    explicit LoopOutput(CaptureManager &engine) : m_engine(engine) {}

    PictureSink *preview() const;
    PictureSink *subScreen() const;
    static QSize sinkSize(PictureSink *sink);

    // The main source's frame into the feed and the last-frame buffer of its size, leaving the
    // picture-in-picture box out; the feed hands the finished picture to the virtual camera.
    void publishMain(const unsigned char *frame, const OutputGeometry &out, const PipBox &box);
    // The small picture into the box of the output.
    void fillBox(const QImage &picture, const OutputGeometry &out, const PipBox &box);

    // The small picture of a frame, stretched to the size, rows in the frame's memory order.
    static QImage subPicture(const unsigned char *frame, int width, int height, const QSize &size,
                             Qt::TransformationMode mode);

    // Runs the hand-off under the widget's lock, then asks for the repaint on the GUI thread.
    template <typename HandOff> static void underPictureLock(PictureSink *sink, HandOff handOff);

private:
    CaptureManager &m_engine;
};

#include "capture/CCodecMutex.h"
#include "engine/StudioWindowInterface.h"

#include <mutex>

template <typename HandOff> void LoopOutput::underPictureLock(PictureSink *sink, HandOff handOff) {
    {
        std::unique_lock<CCodecMutex> guard;
        if (sink)
            guard = std::unique_lock<CCodecMutex>(sink->pictureLock());
        handOff();
    }
    if (sink)
        sink->requestRepaint();
}
