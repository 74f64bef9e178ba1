/*
 * Fills a three-column grid with one tile per catalogue prop and hands each tile to m_choice,
 * which from then on follows the clicks. The engine's current prop is read once, during
 * construction, to mark the matching tile.
 */
#include "ui/panels/TieTuWidget.h"

#include "effects/EffectCatalogues.h"
#include "engine/StudioControl.h"
#include "resources/ResourcePaths.h"
#include "ui/panels/ItemWidget.h"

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
    const int propInForce = session.effects().prop();
    int inForce = -1;
    for (int i = 0; i < EffectCatalogues::kPropCount; ++i) {
        const PropCatalogueEntry *entry = EffectCatalogues::propAt(i);
        auto *tile = new ItemWidget(session, entry->tilePicture, res::props::kTileFrame,
                                    QString::fromUtf8(entry->caption), this);
        tile->setObjectName(QString("propTile%1").arg(i));
        tile->setFixedHeight(kTileHeight);
        // Tiles fill row by row: tile 4 goes to row 1, column 1.
        grid->addWidget(tile, i / kColumns, i % kColumns);
        m_choice.add(tile);
        // The engine knows a prop by its entry's index, the choice by its place in the grid, so a
        // match is turned from one into the other.
        if (entry->index == propInForce)
            inForce = i;
    }
    // Waits until every tile is added, since it marks only tiles already in the choice; -1 leaves
    // all unmarked.
    m_choice.setSelected(inForce);
}
