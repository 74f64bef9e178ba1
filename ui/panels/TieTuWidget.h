#pragma once
// The prop page: thirteen prop tiles; at most one is marked, the prop in force.
#include "ui/panels/TileChoice.h"

#include <QWidget>

class ItemWidget;
class StudioControl;

class TieTuWidget : public QWidget {
    Q_OBJECT
public:
    explicit TieTuWidget(StudioControl &session, QWidget *parent = nullptr);

    int selectedNumber() const { return m_choice.selected(); }
    ItemWidget *tile(int i) const { return m_choice.tile(i); }

private:
    TileChoice m_choice;
};
