#include "ui/main/RightTopHMWidget.h"

#include "resources/ResourcePaths.h"
#include "ui/widgets/PushButton.h"

#include <QHBoxLayout>
#include <QSignalMapper>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr QSize kSize(320, 470);
constexpr QSize kTabSize(100, 37);
constexpr int kRowStretch = 10;
} // namespace

RightTopHMWidget::RightTopHMWidget(QWidget *beauty, QWidget *props, QWidget *pendants,
                                   QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("rightTopHMWidget"));
    setFixedSize(kSize);
    const struct {
        int id;
        const char *base;
        const char *name;
        QWidget *page;
    } tabs[] = {
        {1, res::rightcolumn::kBeautyTab, "beautyTab", beauty},
        {2, res::rightcolumn::kPropTab, "propTab", props},
        {3, res::rightcolumn::kPendantTab, "pendantTab", pendants},
    };
    auto *mapper = new QSignalMapper(this);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(kRowStretch);
    for (const auto &entry : tabs) {
        auto *button = new PushButton(QLatin1String(entry.base), this);
        button->setObjectName(QLatin1String(entry.name));
        button->setFixedSize(kTabSize);
        row->addWidget(button);
        connect(button, &PushButton::clicked, mapper, QOverload<>::of(&QSignalMapper::map));
        mapper->setMapping(button, entry.id);
        m_tabs.insert(entry.id, button);
        m_pages.insert(entry.id, entry.page);
    }
    row->addStretch(kRowStretch);

    m_stack = new QStackedWidget(this);
    // Page order: beauty, pendants, props; pages are always chosen by widget.
    m_stack->addWidget(beauty);
    m_stack->addWidget(pendants);
    m_stack->addWidget(props);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(row);
    layout->addWidget(m_stack);

    connect(mapper, &QSignalMapper::mappedInt, this, &RightTopHMWidget::turnWidget);
    connect(mapper, &QSignalMapper::mappedInt, this, &RightTopHMWidget::triggerRestoreButton);

    m_tabs.value(1)->setAccessibleName(tr("美颜"));
    m_tabs.value(2)->setAccessibleName(tr("贴图"));
    m_tabs.value(3)->setAccessibleName(tr("挂件"));
    m_tabs.value(1)->setPressed();
    m_stack->setCurrentWidget(beauty);
    m_shownId = 1;
}

QWidget *RightTopHMWidget::currentPage() const {
    return m_stack->currentWidget();
}

void RightTopHMWidget::turnWidget(int number) {
    if (QWidget *page = m_pages.value(number))
        m_stack->setCurrentWidget(page);
}

void RightTopHMWidget::triggerRestoreButton(int choice) {
    if (!m_tabs.contains(choice))
        return;
    if (choice != m_shownId && m_shownId != -1)
        m_tabs.value(m_shownId)->setNormal();
    m_shownId = choice;
}
