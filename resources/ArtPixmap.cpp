/*
 * Finds and loads compiled-in pictures, choosing between the normal and the double-size drawing.
 * load registers the collection first, and logicalSize goes through load.
 */
#include "resources/ArtPixmap.h"

#include "resources/ResourcePaths.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace; it names the collection's init function,
// which also keeps the collection's object in the link.
static void initCollection() {
    Q_INIT_RESOURCE(vh_art);
#ifdef VH_TILE_ART
    Q_INIT_RESOURCE(vh_tiles);
#endif
}

void ArtPixmap::registerCollection() {
    // Makes registration happen once, even when several threads load pictures.
    static std::once_flag once;
    std::call_once(once, initCollection);
}

QPixmap ArtPixmap::load(const QString &path, qreal devicePixelRatio) {
    registerCollection();
    if (devicePixelRatio > 1.0) {
        const QString twice = doublePath(path);
        if (QFile::exists(twice)) {
            QPixmap pixmap(twice);
            if (!pixmap.isNull()) {
                // Fixed at 2.0, the drawing's own scale, whatever the screen's ratio: 184 x 112
                // pixels count as 92 x 56 even at 1.5.
                pixmap.setDevicePixelRatio(2.0);
                return pixmap;
            }
        }
    }
    QPixmap pixmap(path);
    pixmap.setDevicePixelRatio(1.0);
    return pixmap;
}

QSize ArtPixmap::logicalSize(const QString &path) {
    const QPixmap pixmap = load(path, 1.0);
    return pixmap.isNull() ? QSize() : pixmap.size();
}

QString ArtPixmap::statePath(const QString &base, int state) {
    if (state == 1)
        return base + QLatin1String(res::kHoverSuffix);
    if (state == 2)
        return base + QLatin1String(res::kPressSuffix);
    return base;
}

QString ArtPixmap::doublePath(const QString &path) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    QString twice = path;
    if (dot > slash)
        twice.insert(dot, QLatin1String("@2x"));
    else
        twice.append(QLatin1String("@2x"));
    return twice;
}
