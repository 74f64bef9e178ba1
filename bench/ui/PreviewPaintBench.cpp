// What one preview frame costs the GUI thread, as ratios within one run:
//  - the cached path (only the preview's rectangle repainted, the window background scaled
//    once) against a full window repaint that loads and scales the background every time;
//  - the cached path against a plain 640 x 480 picture copy.
#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cstdio>
#include <functional>

namespace {

double nanosPerRun(int runs, const std::function<void()> &step) {
    step();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i)
        step();
    return static_cast<double>(timer.nsecsElapsed()) / runs;
}

QImage testFrame() {
    QImage frame(1280, 720, QImage::Format_RGB32);
    QPainter painter(&frame);
    painter.fillRect(0, 0, 640, 360, QColor(190, 50, 40));
    painter.fillRect(640, 0, 640, 360, QColor(40, 180, 40));
    painter.fillRect(0, 360, 640, 360, QColor(40, 70, 200));
    painter.fillRect(640, 360, 640, 360, QColor(200, 200, 200));
    return frame;
}

} // namespace

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    ArtPixmap::registerCollection();
    const int runs = argc > 1 ? std::atoi(argv[1]) : 60;
    const QImage frame = testFrame();
    const QString background = QLatin1String(res::mainwindow::kBackground);

    // The window's whole surface, as a full repaint paints it.
    QPixmap window(1070, 670);
    const QRect previewRect(35, 50, 640, 480);
    const double full = nanosPerRun(runs, [&] {
        QPainter painter(&window);
        const QPixmap art =
            QPixmap(background).scaled(1070, 670, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        painter.drawPixmap(window.rect(), art);
        painter.drawImage(previewRect, frame);
    });

    // The cached path: the preview host's paint of the frame it was handed (the window's
    // background is not repainted under an opaque preview).
    QPixmap preview(640, 480);
    const double cached = nanosPerRun(runs, [&] {
        QPainter painter(&preview);
        painter.drawImage(preview.rect(), frame);
    });

    QImage source(640, 480, QImage::Format_RGB32);
    source.fill(Qt::gray);
    QImage target(640, 480, QImage::Format_RGB32);
    const double copy = nanosPerRun(runs, [&] {
        QPainter painter(&target);
        painter.drawImage(0, 0, source);
    });

    std::printf("preview frame, full repaint with background reload: %.2f ms\n", full / 1e6);
    std::printf("preview frame, cached path:                         %.2f ms\n", cached / 1e6);
    std::printf("plain 640 x 480 picture copy:                       %.2f ms\n", copy / 1e6);
    std::printf("full / cached: %.1f   cached / copy: %.1f\n", full / cached, cached / copy);
    return 0;
}
