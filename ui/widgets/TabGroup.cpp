/*
 * Ties the tabs' clicks to one chosen id.
 */
#include "ui/widgets/TabGroup.h"

#include "ui/widgets/PushButton.h"

TabGroup::TabGroup(QObject *parent) : QObject(parent) {}

void TabGroup::add(int id, PushButton *tab) {
    m_tabs.insert(id, tab);
    connect(tab, &PushButton::clicked, this, [this, id] {
        moveChoiceTo(id);
        emit chosen(id);
    });
}

void TabGroup::setChosen(int id) {
    if (PushButton *tab = m_tabs.value(id)) {
        tab->setPressed();
        moveChoiceTo(id);
    }
}

void TabGroup::moveChoiceTo(int id) {
    // The id before is a key of m_tabs, since add() and setChosen() pass on only known ids; -1
    // means none yet.
    if (m_chosenId != id && m_chosenId != -1)
        m_tabs.value(m_chosenId)->setNormal();
    m_chosenId = id;
}
