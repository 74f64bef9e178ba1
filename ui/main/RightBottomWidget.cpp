#include "ui/main/RightBottomWidget.h"

#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"
#include "ui/widgets/PushButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalMapper>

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
    auto *mapper = new QSignalMapper(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const auto &entry : tabs) {
        auto *button = new PushButton(QLatin1String(entry.base), this);
        button->setObjectName(QLatin1String(entry.name));
        layout->addWidget(button);
        connect(button, &PushButton::clicked, mapper, QOverload<>::of(&QSignalMapper::map));
        mapper->setMapping(button, entry.id);
        m_tabs.insert(entry.id, button);
    }
    connect(mapper, &QSignalMapper::mappedInt, this, &RightBottomWidget::turnPage);
    connect(mapper, &QSignalMapper::mappedInt, this, &RightBottomWidget::triggerRestoreButton);
    m_tabs.value(1)->setAccessibleName(tr("画面"));
    m_tabs.value(2)->setAccessibleName(tr("特效"));
    m_tabs.value(1)->setPressed();
    m_shownId = 1;
}

void RightBottomWidget::triggerRestoreButton(int choice) {
    if (!m_tabs.contains(choice))
        return;
    if (choice != m_shownId && m_shownId != -1)
        m_tabs.value(m_shownId)->setNormal();
    m_shownId = choice;
}

void RightBottomWidget::paintEvent(QPaintEvent *) {
    if (m_background.isNull() || m_background.devicePixelRatio() != devicePixelRatioF())
        m_background =
            ArtPixmap::load(QLatin1String(res::mainwindow::kRightBottom), devicePixelRatioF());
    QPainter painter(this);
    painter.drawPixmap(rect(), m_background);
}
