#pragma once
// The studio's content below the title bar: the left column (preview and tool bar) and the
// right column (pages). It builds the pages and wires them to the preview and the tool bar.
#include "ui/main/StudioPages.h"

#include <QWidget>

class LeftWidget;
class QLabel;
class GuajianToyLayer;
class RightWidget;
class StudioControl;

class ContentWidget : public QWidget {
    Q_OBJECT
public:
    explicit ContentWidget(StudioControl &session, QWidget *parent = nullptr);

    LeftWidget *left() const { return m_left; }
    RightWidget *right() const { return m_right; }
    const StudioPages &pages() const { return m_pages; }
    // Hides or shows the right column and the gaps beside it.
    void setRightColumnVisible(bool visible);
    // Tab goes as the eye reads the studio: the preview's buttons, the tool bar, then the right
    // column's tab row, its page and the switch below. The window calls it once it is built.
    void arrangeTabOrder();
    // Moves the pendants to the set of the output size now chosen; call after every size choice.
    void updateGuajian();

private:
    StudioPages buildPages();
    void connectPages();

    StudioControl &m_session;
    LeftWidget *m_left = nullptr;
    RightWidget *m_right = nullptr;
    QLabel *m_gap1 = nullptr;
    QLabel *m_gap2 = nullptr;
    StudioPages m_pages;
    GuajianToyLayer *m_pendantLayer = nullptr;
};
