#pragma once
// Fits a picture wider than 4:3 into the 640 x 480 preview with black bands above and below.
#include <QImage>
#include <QPixmap>

class PreviewLetterbox {
public:
    explicit PreviewLetterbox(const QImage &picture);
    // The picture unchanged when it is not wider than 4:3, else the letterboxed canvas.
    QPixmap fit();
    // The same as an image, for producers off the GUI thread (pixmaps belong to the GUI thread).
    QImage fitImage();

    int fittedHeight() const { return m_fittedHeight; }

private:
    QImage m_picture;
    int m_targetWidth = 640;
    int m_targetHeight = 480;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    float m_sourceAspect = 0.0f;
    float m_referenceAspect = 1.3333334f;
    int m_fittedHeight = 0;
    QImage m_canvas;
};
