#pragma once
// The prop page: thirteen prop tiles; at most one is marked, the prop in force.
#include <QWidget>

#include <vector>

class ItemWidget;
class StudioControl;

class TieTuWidget : public QWidget {
    Q_OBJECT
public:
    explicit TieTuWidget(StudioControl &session, QWidget *parent = nullptr);

    int selectedNumber() const { return m_selected; }
    ItemWidget *tile(int i) const { return m_tiles.at(static_cast<std::size_t>(i)); }

signals:
    void triggerUnmarkTile(int number);

public slots:
    void chooseTile(int number);

private:
    std::vector<ItemWidget *> m_tiles;
    int m_selected = -1;
};
