/*
 * Builds the bar's three buttons and keeps the bar and the region frame together. The buttons
 * change the desktop's role in the session's sources first and then tell the frame's side by
 * signal. Movement runs both ways: a drag of the bar sends out its new corner, and a change of the
 * frame comes in through moveWithCapscreenwidget(), which asks placeFor() for a spot on the
 * screen. Ending the capture happens once and closes the bar.
 */
#include "ui/capture/CapScreenToolWidget.h"

#include "engine/StudioControl.h"
#include "resources/ResourcePaths.h"
#include "ui/widgets/PushButton.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>

namespace {
constexpr int kSideMargin = 6;
constexpr int kSpacing = 6;
} // namespace

CapScreenToolWidget::CapScreenToolWidget(StudioControl &session, int x, int y, int width)
    : m_session(session) {
    setObjectName(QStringLiteral("regionTools"));
    // Qt quits when the last window with this attribute closes; the bar must not count as one.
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
    connect(m_quitButton, &QPushButton::clicked, this, &CapScreenToolWidget::destroyToolwidget);

    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The pressed button starts from the role the session already has, so the bar shows the true
    // state when it opens.
    if (m_session.sources().roles().screen == ScreenRole::Small)
        m_subButton->setPressed();
    else
        m_mainButton->setPressed();
    setGeometry(x, y + kGap, width, kHeight);
    emit transferCoordinate(x, y);
}

// A frame at y 100 with height 300 puts the bar at 100 + 300 + 2 = 402. On a free area 1080 high,
// a frame of height 960 would put it at 1062 with its last row at 1093, past 1079, so it goes
// above, to 100 - 2 - 32 = 66. Where neither place fits, it is pushed to the lower edge and
// overlaps the frame.
QRect CapScreenToolWidget::placeFor(const QRect &frame, int currentWidth, const QRect &available) {
    const int width = kMinimumWidth <= frame.width() && frame.width() <= kMaximumWidth
                          ? frame.width()
                          : currentWidth;
    QRect bar(frame.x(), frame.y() + frame.height() + kGap, width, kHeight);
    if (!available.isValid())
        return bar;
    if (bar.bottom() > available.bottom()) {
        const QRect above(frame.x(), frame.y() - kGap - kHeight, width, kHeight);
        if (above.top() >= available.top())
            bar = above;
        else
            bar.moveBottom(available.bottom());
    }
    if (bar.top() < available.top())
        bar.moveTop(available.top());
    // QRect::right() is the last column inside, hence the + 1: on columns 0 to 1919 a bar 500 wide
    // starts at 1420 at most. The left limit is applied last, so a bar wider than the area keeps
    // its left end visible.
    bar.moveLeft(qMax(available.left(), qMin(bar.left(), available.right() + 1 - width)));
    return bar;
}

void CapScreenToolWidget::moveWithCapscreenwidget(int x, int y, int width, int height) {
    // The screen is chosen by the frame's centre. With the centre off all screens the primary one
    // counts, and with no screen at all the invalid rectangle makes placeFor() skip the limits.
    const QScreen *screen = QGuiApplication::screenAt(QRect(x, y, width, height).center());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    const QRect bar = placeFor(QRect(x, y, width, height), this->width(),
                               screen ? screen->availableGeometry() : QRect());
    if (bar.width() != this->width())
        setFixedWidth(bar.width());
    move(bar.topLeft());
}

void CapScreenToolWidget::destroyToolwidget() {
    if (m_ended)
        return;
    // Set before close() and the signal, so that a call coming back from either of them returns at
    // once.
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
    emit signalCapscreendialogTransGeometryToLeftbottom();
}

void CapScreenToolWidget::mousePressEvent(QMouseEvent *event) {
    // The grip's distance from the window's corner stays fixed for the whole drag, so the bar does
    // not jump to the cursor.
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

void CapScreenToolWidget::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    emit landed();
}

void CapScreenToolWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    emit landed();
}
