#pragma once
// What the engine needs of the studio window: the two picture widgets. The engine knows no
// widget class; the window (or a test double) implements this.
#include <QImage>
#include <QSize>

// A widget that shows the last picture handed to it (the preview or the picture-in-picture
// window). Producers on loop threads call setPicture(), which the widget guards itself against
// its own painting, then requestRepaint(), which posts the repaint to the GUI thread.
class PictureSink {
public:
    virtual ~PictureSink() = default;
    // Any thread.
    virtual void setPicture(const QImage &picture) = 0;
    virtual void requestRepaint() = 0;
    // Current size in pixels; safe to read from any thread.
    virtual QSize pictureSize() const = 0;
};

// The two picture widgets of the studio window; the engine's only way to the window.
class StudioWindowInterface {
public:
    virtual ~StudioWindowInterface() = default;
    virtual PictureSink *previewHost() = 0;
    virtual PictureSink *subScreen() = 0;
};
