#pragma once
// The colour-filter grid of the beauty page: six tiles per page with previous and next.
// After every page turn the tiles are marked from the engine's filter list, so the mark always
// sits on the filter in force, whichever page it is on.
#include "ui/panels/TileChoice.h"

#include <QWidget>

class ItemWidget;
class QPushButton;
class StudioControl;

class ZnlvjingWidget : public QWidget {
    Q_OBJECT
public:
    explicit ZnlvjingWidget(StudioControl &session, QWidget *parent = nullptr);

    int currentPage() const { return m_page; }
    int pageCount() const { return m_pageCount; }
    int selectedNumber() const { return m_choice.selected(); }
    ItemWidget *tile(int i) const { return m_choice.tile(i); }

public slots:
    // "first", "previous", "next", "last" or a page number.
    void showFilter(QString text);

private:
    void markFromEngine();
    void setButtonLooks();

    StudioControl &m_session;
    TileChoice m_choice;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    int m_page = 1;
    int m_pageCount = 1;
};
