/*
 * Lays out the prop catalogue as a three-column grid of tiles and keeps track of the one that is
 * marked. A tile reports its click through signalNumber to chooseTile, which answers with
 * triggerUnmarkTile when a mark has to go; that signal is connected to every tile and carries the
 * number of the one to unmark.
 */
#include "effects/panels/TieTuWidget.h"

#include "effects/EffectCatalogues.h"
#include "effects/panels/ItemWidget.h"
#include "engine/StudioControl.h"
#include "resources/ResourcePaths.h"

#include <QGridLayout>

namespace {
constexpr int kWidth = 320;
constexpr int kColumns = 3;
constexpr int kTileHeight = 120;
constexpr int kTopMargin = 16;
} // namespace

TieTuWidget::TieTuWidget(StudioControl &session, QWidget *parent) : QWidget(parent) {
    setObjectName("propPage");
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedWidth(kWidth);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, kTopMargin, 0, 0);
    grid->setSpacing(0);
    const int inForce = session.effects().prop();
    for (int i = 0; i < EffectCatalogues::kPropCount; ++i) {
        const PropCatalogueEntry *entry = EffectCatalogues::propAt(i);
        auto *tile = new ItemWidget(session, entry->tilePicture, res::props::kTileFrame,
                                    QString::fromUtf8(entry->caption), this);
        tile->setObjectName(QString("propTile%1").arg(i));
        tile->setNumber(i);
        tile->setEffectKey(entry->caption);
        tile->setFixedHeight(kTileHeight);
        // The engine's prop is compared with the catalogue index, while m_selected holds the
        // tile's position in the grid; the two are separate numbers.
        if (entry->index == inForce) {
            tile->setSelected(true);
            m_selected = i;
        }
        connect(tile, &ItemWidget::signalNumber, this, &TieTuWidget::chooseTile);
        connect(this, &TieTuWidget::triggerUnmarkTile, tile, &ItemWidget::unmark);
        grid->addWidget(tile, i / kColumns, i % kColumns);
        m_tiles.push_back(tile);
    }
}

// -1 means that no tile is marked. With tile 2 marked, a click on 5 unmarks 2 and remembers 5; a
// second click on 5 unmarks it and returns to -1.
void TieTuWidget::chooseTile(int number) {
    if (m_selected == -1) {
        m_selected = number;
    } else if (number == m_selected) {
        emit triggerUnmarkTile(number);
        m_selected = -1;
    } else {
        emit triggerUnmarkTile(m_selected);
        m_selected = number;
    }
}
