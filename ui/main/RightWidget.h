#pragma once
// The right column: the page host over the shelf with its two page switches.
#include "ui/main/StudioPages.h"

#include <QWidget>

class QStackedWidget;
class RightBottomWidget;
class RightTopHMWidget;
class RightTopTXWidget;

class RightWidget : public QWidget {
    Q_OBJECT
public:
    RightWidget(const StudioPages &pages, QWidget *parent = nullptr);

    RightTopHMWidget *pictureGroup() const { return m_hm; }
    RightTopTXWidget *effectGroup() const { return m_tx; }
    RightBottomWidget *bottom() const { return m_bottom; }
    QWidget *currentGroup() const;

public slots:
    void turnPage(int id);

private:
    QStackedWidget *m_host = nullptr;
    RightTopHMWidget *m_hm = nullptr;
    RightTopTXWidget *m_tx = nullptr;
    RightBottomWidget *m_bottom = nullptr;
};
