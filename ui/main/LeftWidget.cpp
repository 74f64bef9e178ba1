#include "ui/main/LeftWidget.h"

#include "ui/main/LeftBottomWidget.h"
#include "ui/main/LeftTopWidget.h"
#include "ui/widgets/PushButton.h"

#include <QVBoxLayout>

namespace {
constexpr QSize kSize(640, 550);
}

LeftWidget::LeftWidget(StudioControl &session, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("leftWidget"));
    setFixedSize(kSize);
    m_top = new LeftTopWidget(session, this);
    m_bottom = new LeftBottomWidget(session, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The preview (480) and the tool bar (70) fill the column exactly.
    layout->setSpacing(0);
    layout->addWidget(m_top);
    layout->addWidget(m_bottom);
    // A start request from the preview acts as a click on the camera button.
    PushButton *camera = m_bottom->cameraButton();
    connect(m_top, &LeftTopWidget::startCap, camera, [camera] { emit camera->clicked(); });
}
