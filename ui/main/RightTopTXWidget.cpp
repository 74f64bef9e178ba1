#include "ui/main/RightTopTXWidget.h"

#include "resources/ResourcePaths.h"
#include "ui/widgets/PushButton.h"

#include <QHBoxLayout>
#include <QSignalMapper>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr QSize kSize(320, 470);
constexpr QSize kTabSize(100, 37);
constexpr int kRowStretch = 15;
} // namespace

RightTopTXWidget::RightTopTXWidget(QWidget *pictures, QWidget *subtitle, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("rightTopTXWidget"));
    setFixedSize(kSize);
    const struct {
        int id;
        const char *base;
        const char *name;
        QWidget *page;
    } tabs[] = {
        {1, res::rightcolumn::kPictureTab, "pictureTab", pictures},
        {2, res::rightcolumn::kSubtitleTab, "subtitleTab", subtitle},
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
    m_stack->addWidget(pictures);
    m_stack->addWidget(subtitle);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(row);
    layout->addWidget(m_stack);

    connect(mapper, &QSignalMapper::mappedInt, this, &RightTopTXWidget::turnPage);
    connect(mapper, &QSignalMapper::mappedInt, this, &RightTopTXWidget::triggerStoreButton);

    m_tabs.value(1)->setAccessibleName(tr("图片"));
    m_tabs.value(2)->setAccessibleName(tr("字幕"));
    m_tabs.value(2)->setPressed();
    m_stack->setCurrentWidget(subtitle);
    m_shownId = 2;
}

QWidget *RightTopTXWidget::currentPage() const {
    return m_stack->currentWidget();
}

void RightTopTXWidget::turnPage(int index) {
    if (QWidget *page = m_pages.value(index))
        m_stack->setCurrentWidget(page);
}

void RightTopTXWidget::triggerStoreButton(int choice) {
    if (!m_tabs.contains(choice))
        return;
    if (choice != m_shownId && m_shownId != -1)
        m_tabs.value(m_shownId)->setNormal();
    m_shownId = choice;
}
