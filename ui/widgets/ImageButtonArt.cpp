/*
 * Loads a button's pictures on demand and keeps them until a call asks for another pixel ratio,
 * which empties all slots.
 */
#include "ui/widgets/ImageButtonArt.h"

#include "resources/ArtPixmap.h"

#include <algorithm>

namespace {
const QSize kFallbackSize(16, 16);
}

ImageButtonArt::ImageButtonArt(const QString &base) : m_base(base) {
    const QSize size = ArtPixmap::logicalSize(base);
    m_size = size.isEmpty() ? kFallbackSize : size;
}

const QPixmap &ImageButtonArt::pixmap(int state, qreal devicePixelRatio) {
    if (m_ratio != devicePixelRatio) {
        m_ratio = devicePixelRatio;
        m_pixmaps.fill(QPixmap());
    }
    const int index = std::clamp(state, 0, 2);
    QPixmap &slot = m_pixmaps[index];
    if (slot.isNull()) {
        slot = ArtPixmap::load(ArtPixmap::statePath(m_base, index), devicePixelRatio);
        // Index 0 is left out, as its fallback would call itself without end when the base cannot
        // load.
        if (slot.isNull() && index != 0)
            slot = pixmap(0, devicePixelRatio);
    }
    return slot;
}
