#pragma once
// The one marked tile of a grid whose effects exclude each other (filters, props). A tile marks
// itself and tells the engine when clicked (ItemWidget); the choice then unmarks the tile marked
// before, and a second click on the marked tile leaves none marked.
#include <QObject>

#include <vector>

class ItemWidget;

class TileChoice : public QObject {
    Q_OBJECT
public:
    explicit TileChoice(QObject *parent = nullptr);

    // The tile takes the next number of the grid.
    void add(ItemWidget *tile);
    ItemWidget *tile(int number) const { return m_tiles.at(static_cast<std::size_t>(number)); }
    int count() const { return static_cast<int>(m_tiles.size()); }
    // The marked tile's number, -1 when none is.
    int selected() const { return m_selected; }
    // Marks this tile alone (-1: none) as the engine's choice, without telling the engine.
    void setSelected(int number);

private:
    void choose(int number);

    std::vector<ItemWidget *> m_tiles;
    int m_selected = -1;
};
