#include "ui/capture/CapScreenToolWidget.h"

#include "engine/StudioControl.h"
#include "resources/ResourcePaths.h"
#include "ui/widgets/PushButton.h"

#include <QHBoxLayout>
#include <QMouseEvent>

namespace {
constexpr int kSideMargin = 6;
constexpr int kSpacing = 6;
} // namespace

CapScreenToolWidget::CapScreenToolWidget(StudioControl &session, int x, int y, int width)
    : m_session(session) {
    setObjectName(QStringLiteral("regionTools"));
    setAttribute(Qt::WA_QuitOnClose, false);
    m_subButton = new PushButton(res::regiontools::kSubMode, this);
    m_subButton->setObjectName(QStringLiteral("regionSubButton"));
    m_subButton->setToolTip(tr("桌面作为小画面"));
    m_mainButton = new PushButton(res::regiontools::kMainMode, this);
    m_mainButton->setObjectName(QStringLiteral("regionMainButton"));
    m_mainButton->setToolTip(tr("桌面作为主画面"));
    m_quitButton = new PushButton(res::regiontools::kQuit, this);
    m_quitButton->setObjectName(QStringLiteral("regionQuitButton"));
    m_quitButton->setToolTip(tr("结束桌面采集"));
    for (PushButton *button : {m_subButton, m_mainButton, m_quitButton})
        button->setAccessibleName(button->toolTip());
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kSideMargin, 3, kSideMargin, 3);
    row->setSpacing(kSpacing);
    row->addWidget(m_subButton);
    row->addWidget(m_mainButton);
    row->addStretch();
    row->addWidget(m_quitButton);
    connect(m_subButton, &QPushButton::clicked, this, &CapScreenToolWidget::switchSubmode);
    connect(m_mainButton, &QPushButton::clicked, this, &CapScreenToolWidget::switchMainmode);
    connect(m_quitButton, &QPushButton::clicked, this, &CapScreenToolWidget::destoryToolwidget);

    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    if (m_session.sources().roles().screen == ScreenRole::Small)
        m_subButton->setPressed();
    else
        m_mainButton->setPressed();
    setGeometry(x, y + kGap, width, kHeight);
    emit transferCoordinate(x, y);
}

void CapScreenToolWidget::moveWithCapscreenwidget(int x, int y, int width, int height) {
    move(x, y + height + kGap);
    if (kMinimumWidth <= width && width <= kMaximumWidth)
        setFixedWidth(width);
}

void CapScreenToolWidget::destoryToolwidget() {
    if (m_ended)
        return;
    m_ended = true;
    close();
    emit signalDestroyCapscreendialog();
    m_session.sources().stopScreenCapture();
}

void CapScreenToolWidget::switchMainmode() {
    m_subButton->setNormal();
    m_mainButton->setPressed();
    m_session.sources().chooseScreenAsMain();
    emit signalRestoreSubscreen();
}

void CapScreenToolWidget::switchSubmode() {
    m_mainButton->setNormal();
    m_subButton->setPressed();
    m_session.sources().chooseScreenAsSmall();
    emit signalCapscreendialogTransGeometoryToLeftbottom();
}

void CapScreenToolWidget::mousePressEvent(QMouseEvent *event) {
    m_offsetX = event->globalPos().x() - x();
    m_offsetY = event->globalPos().y() - y();
    m_pressed = 1;
}

void CapScreenToolWidget::mouseMoveEvent(QMouseEvent *event) {
    if (!m_pressed)
        return;
    const QPoint to(event->globalPos().x() - m_offsetX, event->globalPos().y() - m_offsetY);
    move(to);
    emit transferCoordinate(to.x(), to.y());
}

void CapScreenToolWidget::mouseReleaseEvent(QMouseEvent *) {
    m_pressed = 0;
}
