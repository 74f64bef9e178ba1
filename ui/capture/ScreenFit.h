#pragma once
// How a desktop grab becomes the 640 x 480 picture of the desktop source.
#include <QImage>
#include <QRect>

class ScreenFit {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    // The frame's border (its handles and lines) is not part of the picture.
    static constexpr int kBorder = 7;

    // The inside of a frame at these screen coordinates; empty when the frame leaves no inside.
    static QRect grabRect(const QRect &frame);

    // The grab drawn as large as it fits, centred, on black; a null grab gives plain black.
    static QImage letterboxed(const QImage &grab);
    // The grab stretched over the whole picture (the small picture fills its box); a null grab
    // gives plain black.
    static QImage stretched(const QImage &grab);
};
