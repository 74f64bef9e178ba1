#pragma once
// The effect pages: picture slideshow and subtitle, chosen by a row of two tabs.
#include <QMap>
#include <QWidget>

class PushButton;
class QStackedWidget;

class RightTopTXWidget : public QWidget {
    Q_OBJECT
public:
    RightTopTXWidget(QWidget *pictures, QWidget *subtitle, QWidget *parent = nullptr);

    int shownId() const { return m_shownId; }
    PushButton *tab(int id) const { return m_tabs.value(id); }
    QWidget *currentPage() const;

public slots:
    void turnPage(int index);
    void triggerStoreButton(int choice);

private:
    QMap<int, PushButton *> m_tabs;
    QMap<int, QWidget *> m_pages;
    QStackedWidget *m_stack = nullptr;
    int m_shownId = -1;
};
