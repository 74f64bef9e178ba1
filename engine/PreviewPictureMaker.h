#pragma once
// Makes the main preview picture of each frame into buffers of its own that it reuses, so a
// loop iteration allocates nothing. Two pictures alternate: the widget keeps showing the one
// handed over last while the next one is drawn.
#include <QDateTime>
#include <QImage>

class PreviewPictureMaker {
public:
    // For frames of width x height (640 x 480, or 1280 x 720 which is letterboxed).
    PreviewPictureMaker(int width, int height);

    // The preview of a 4-byte bottom-up frame: upright, letterboxed in the high path. Valid
    // until the call after next.
    const QImage &make(const unsigned char *frame);

private:
    void drawUpright(const unsigned char *frame, QImage &target) const;
    void drawHalvedIntoBand(const unsigned char *frame, QImage &target) const;
    int m_width;
    int m_height;
    bool m_high;
    QImage m_pictures[2];
    int m_next = 0;
};
