#pragma once
// A known picture over the whole virtual screen and the checks that a grab of it shows the right
// area.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <cstdlib>

namespace desktoppattern {

// Red and green count the screen column and row (each wraps every 256 pixels), so an area off
// by a few pixels shows at once.
inline QColor patternAt(int x, int y) {
    return QColor(x % 256, y % 256, 128);
}

class PatternWindow : public QWidget {
public:
    PatternWindow() {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        setGeometry(screen);
        m_pattern = QImage(screen.size(), QImage::Format_RGB32);
        for (int y = 0; y < m_pattern.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(m_pattern.scanLine(y));
            for (int x = 0; x < m_pattern.width(); ++x)
                line[x] = patternAt(x, y).rgb();
        }
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).drawImage(0, 0, m_pattern); }

private:
    QImage m_pattern;
};

inline bool alike(const QColor &a, const QColor &b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Where output pixel (u, v) of `drawn` comes from in the grab rectangle.
inline QPoint source(const QRect &grab, const QRect &drawn, int u, int v) {
    return QPoint(grab.x() + (u - drawn.x()) * grab.width() / drawn.width(),
                  grab.y() + (v - drawn.y()) * grab.height() / drawn.height());
}

// The picture shows the grab drawn into `drawn`, at points away from the pattern's wraps.
inline bool showsArea(const QImage &picture, const QRect &grab, const QRect &drawn, int tolerance,
                      const QRect &covered = QRect()) {
    int checked = 0;
    for (int i = 1; i < 8; ++i) {
        for (int j = 1; j < 8; ++j) {
            const int u = drawn.x() + drawn.width() * i / 8;
            const int v = drawn.y() + drawn.height() * j / 8;
            if (covered.contains(u, v))
                continue;
            const QPoint from = source(grab, drawn, u, v);
            if (from.x() % 256 < 12 || from.x() % 256 > 243 || from.y() % 256 < 12 ||
                from.y() % 256 > 243)
                continue;
            ++checked;
            if (!alike(picture.pixelColor(u, v), patternAt(from.x(), from.y()), tolerance))
                return false;
        }
    }
    return checked > 10;
}

inline QRect letterboxedArea(const QSize &grab) {
    const float aspect = float(grab.width()) / float(grab.height());
    if (aspect < 4.0f / 3.0f) {
        const int w = int(480.0 / grab.height() * grab.width());
        return QRect((640 - w) / 2, 0, w, 480);
    }
    const int h = int(640.0 / grab.width() * grab.height());
    return QRect(0, (480 - h) / 2, 640, h);
}

} // namespace desktoppattern
