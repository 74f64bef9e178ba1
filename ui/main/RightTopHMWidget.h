#pragma once
// The picture pages: beauty, props and pendants, chosen by a row of three tabs.
#include <QMap>
#include <QWidget>

class PushButton;
class QStackedWidget;

class RightTopHMWidget : public QWidget {
    Q_OBJECT
public:
    RightTopHMWidget(QWidget *beauty, QWidget *props, QWidget *pendants, QWidget *parent = nullptr);

    int shownId() const { return m_shownId; }
    PushButton *tab(int id) const { return m_tabs.value(id); }
    QWidget *currentPage() const;

public slots:
    void turnWidget(int number);
    void triggerRestoreButton(int choice);

private:
    QMap<int, PushButton *> m_tabs;
    QMap<int, QWidget *> m_pages;
    QStackedWidget *m_stack = nullptr;
    int m_shownId = -1;
};
