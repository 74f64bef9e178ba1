#pragma once
// Image buttons of which one at a time looks pressed, as the tabs of a row. A click presses the
// clicked tab (PushButton does that itself); the group releases the tab pressed before and
// reports the clicked one's id.
#include <QMap>
#include <QObject>

class PushButton;

class TabGroup : public QObject {
    Q_OBJECT
public:
    explicit TabGroup(QObject *parent = nullptr);

    void add(int id, PushButton *tab);
    // Shows this tab pressed and releases the others, without reporting a choice.
    void setChosen(int id);
    // The tab last chosen, -1 before any.
    int chosenId() const { return m_chosenId; }
    PushButton *tab(int id) const { return m_tabs.value(id); }

signals:
    void chosen(int id);

private:
    // Releases the tab chosen before, unless it is this one.
    void moveChoiceTo(int id);

    QMap<int, PushButton *> m_tabs;
    int m_chosenId = -1;
};
