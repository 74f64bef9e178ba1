/*
 * Keeps one tile number in step with the tiles' marks, whether a click or a call to setSelected
 * changes them.
 */
#include "ui/panels/TileChoice.h"

#include "ui/panels/ItemWidget.h"

TileChoice::TileChoice(QObject *parent) : QObject(parent) {}

void TileChoice::add(ItemWidget *tile) {
    // Taken before the push, so it equals the tile's index in m_tiles.
    tile->setNumber(count());
    m_tiles.push_back(tile);
    connect(tile, &ItemWidget::signalNumber, this, &TileChoice::choose);
}

void TileChoice::setSelected(int number) {
    m_selected = -1;
    for (int i = 0; i < count(); ++i) {
        tile(i)->setSelected(i == number);
        if (i == number)
            m_selected = i;
    }
}

void TileChoice::choose(int number) {
    if (m_selected != -1)
        tile(m_selected)->setSelected(false);
    // With tile 2 marked, choosing 5 gives 5 and choosing 2 again gives -1.
    m_selected = number == m_selected ? -1 : number;
}
