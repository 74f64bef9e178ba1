/*
 * Stacks the beauty page in one fixed-width column: an empty strip, a header with title and
 * restore button, the sliders and the filter grid. Both child panels get the same session, and the
 * page itself holds no levels or filters; its own wiring is the restore button.
 */
#include "ui/panels/MeihuaWidget.h"

#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"
#include "ui/panels/SliderWidget.h"
#include "ui/panels/ZnlvjingWidget.h"
#include "ui/widgets/ClickButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 320;
constexpr QSize kTopGap(100, 20);
constexpr int kHeaderMargin = 12;
} // namespace

MeihuaWidget::MeihuaWidget(StudioControl &session, QWidget *parent) : QWidget(parent) {
    setObjectName("beautyPage");
    auto *gap = new QLabel(this);
    gap->setFixedSize(kTopGap);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(kHeaderMargin, 0, kHeaderMargin, 0);
    auto *title = new QLabel(this);
    title->setPixmap(ArtPixmap::load(res::beauty::kHeader, devicePixelRatioF()));
    m_restore = new ClickButton(res::beauty::kRestore, this);
    m_restore->setObjectName("restoreButton");
    m_restore->setAccessibleName(tr("恢复默认"));
    m_restore->setAccessibleDescription(tr("美白、磨皮、瘦脸、大眼都回到零"));
    header->addWidget(title);
    header->addStretch();
    header->addWidget(m_restore);

    m_sliders = new SliderWidget(session, this);
    m_filters = new ZnlvjingWidget(session, this);
    // Restoring reaches the sliders alone; the chosen filter stays as it is.
    connect(m_restore, &ClickButton::clicked, m_sliders, &SliderWidget::BackToDefault);

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gap);
    layout->addLayout(header);
    layout->addWidget(m_sliders);
    layout->addWidget(m_filters);
    // The stretch takes any surplus height, so the sections stay together at the top.
    layout->addStretch();
    setFixedWidth(kWidth);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}
