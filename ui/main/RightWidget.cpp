#include "ui/main/RightWidget.h"

#include "ui/main/RightBottomWidget.h"
#include "ui/main/RightTopHMWidget.h"
#include "ui/main/RightTopTXWidget.h"

#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr QSize kSize(320, 570);
constexpr int kTopGap = 4;
} // namespace

RightWidget::RightWidget(const StudioPages &pages, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rightWidget"));
    setFixedSize(kSize);
    m_host = new QStackedWidget(this);
    m_host->setObjectName(QStringLiteral("rightPageHost"));
    m_hm = new RightTopHMWidget(pages.beauty, pages.props, pages.pendants, m_host);
    m_tx = new RightTopTXWidget(pages.pictures, pages.subtitle, m_host);
    // Effect group first, picture group second; chosen by widget, never by index.
    m_host->addWidget(m_tx);
    m_host->addWidget(m_hm);
    m_host->setCurrentWidget(m_hm);
    m_bottom = new RightBottomWidget(this);

    auto *gap = new QLabel(this);
    gap->setFixedHeight(kTopGap);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(gap);
    layout->addWidget(m_host);
    layout->addWidget(m_bottom);

    connect(m_bottom, &RightBottomWidget::turnPage, this, &RightWidget::turnPage);
}

QWidget *RightWidget::currentGroup() const {
    return m_host->currentWidget();
}

void RightWidget::turnPage(int id) {
    if (id == 1)
        m_host->setCurrentWidget(m_hm);
    else if (id == 2)
        m_host->setCurrentWidget(m_tx);
}
