#include "ui/main/PageTabRow.h"

#include "ui/widgets/PushButton.h"
#include "ui/widgets/TabGroup.h"

#include <QHBoxLayout>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr QSize kSize(320, 470);
constexpr QSize kTabSize(100, 37);
} // namespace

PageTabRow::PageTabRow(const QString &objectName, const std::vector<Tab> &tabs, int firstShown,
                       QWidget *parent)
    : QWidget(parent) {
    setObjectName(objectName);
    setFixedSize(kSize);
    m_tabs = new TabGroup(this);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch();
    for (const Tab &entry : tabs) {
        auto *button = new PushButton(QLatin1String(entry.art), this);
        button->setObjectName(QLatin1String(entry.objectName));
        button->setAccessibleName(entry.accessibleName);
        button->setFixedSize(kTabSize);
        row->addWidget(button);
        m_tabs->add(entry.id, button);
        m_pages.insert(entry.id, entry.page);
    }
    row->addStretch();

    // After the tabs, so that Tab reaches the tabs before the page under them.
    m_stack = new QStackedWidget(this);
    for (const Tab &entry : tabs)
        m_stack->addWidget(entry.page);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(row);
    layout->addWidget(m_stack);

    connect(m_tabs, &TabGroup::chosen, this, &PageTabRow::showPage);
    m_tabs->setChosen(firstShown);
    showPage(firstShown);
}

int PageTabRow::shownId() const {
    return m_tabs->chosenId();
}

PushButton *PageTabRow::tab(int id) const {
    return m_tabs->tab(id);
}

QWidget *PageTabRow::currentPage() const {
    return m_stack->currentWidget();
}

void PageTabRow::showPage(int id) {
    if (QWidget *page = m_pages.value(id))
        m_stack->setCurrentWidget(page);
}
