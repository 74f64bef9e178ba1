#include "ui/main/RightBottomWidget.h"

#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"
#include "ui/widgets/PushButton.h"
#include "ui/widgets/TabGroup.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
constexpr QSize kSize(320, 100);
}

RightBottomWidget::RightBottomWidget(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("rightBottomWidget"));
    setFixedSize(kSize);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setAutoFillBackground(true);

    const struct {
        int id;
        const char *base;
        const char *name;
    } tabs[] = {
        {1, res::rightcolumn::kPictureSwitch, "pictureSwitch"},
        {2, res::rightcolumn::kEffectSwitch, "effectSwitch"},
    };
    m_tabs = new TabGroup(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto &entry : tabs) {
        auto *button = new PushButton(QLatin1String(entry.base), this);
        button->setObjectName(QLatin1String(entry.name));
        layout->addWidget(button);
        m_tabs->add(entry.id, button);
    }
    connect(m_tabs, &TabGroup::chosen, this, &RightBottomWidget::turnPage);
    m_tabs->tab(1)->setAccessibleName(tr("画面"));
    m_tabs->tab(2)->setAccessibleName(tr("特效"));
    m_tabs->setChosen(1);
}

int RightBottomWidget::shownId() const {
    return m_tabs->chosenId();
}

PushButton *RightBottomWidget::tab(int id) const {
    return m_tabs->tab(id);
}

void RightBottomWidget::paintEvent(QPaintEvent *) {
    if (m_background.isNull() || m_background.devicePixelRatio() != devicePixelRatioF())
        m_background =
            ArtPixmap::load(QLatin1String(res::mainwindow::kRightBottom), devicePixelRatioF());
    QPainter painter(this);
    painter.drawPixmap(rect(), m_background);
}
