#pragma once
// The pictures of an image button: "<base>", "<base>_hover" and "<base>_press", loaded once per
// pixel ratio. A state without its own picture shows the base picture, so a button never
// vanishes; every state is drawn at the base picture's size, so the button never jumps under
// the cursor.
#include <QPixmap>
#include <QSize>
#include <QString>

#include <array>

class ImageButtonArt {
public:
    explicit ImageButtonArt(const QString &base);

    const QString &base() const { return m_base; }
    // Logical size of the base picture (16 x 16 when even the base is missing, so the button
    // stays visible and clickable).
    QSize size() const { return m_size; }
    // The picture of a state (0 normal, 1 hover, 2 pressed) for a screen of this pixel ratio.
    const QPixmap &pixmap(int state, qreal devicePixelRatio);

private:
    QString m_base;
    QSize m_size;
    qreal m_ratio = 0.0;
    std::array<QPixmap, 3> m_pixmaps;
};
