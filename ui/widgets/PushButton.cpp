#include "ui/widgets/PushButton.h"

#include <QMouseEvent>
#include <QPainter>

PushButton::PushButton(QString base, QWidget *parent) : QPushButton(parent), m_art(base) {
    setFixedSize(m_art.size());
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click does not take the focus from where the user types.
    setFocusPolicy(Qt::TabFocus);
    // Space and Return press it as a click does, so a tab pressed from the keyboard looks chosen.
    connect(this, &QAbstractButton::pressed, this, &PushButton::setPressed);
}

void PushButton::setPressed() {
    setState(Pressed);
}

void PushButton::setNormal() {
    setState(Normal);
}

void PushButton::setState(int state) {
    if (m_state == state)
        return;
    m_state = state;
    update();
}

void PushButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_art.pixmap(m_state, devicePixelRatioF()));
}

void PushButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        setState(Pressed);
    QPushButton::mousePressEvent(event);
}

void PushButton::enterEvent(QEvent *event) {
    if (m_state != Pressed)
        setState(Hover);
    QPushButton::enterEvent(event);
}

void PushButton::leaveEvent(QEvent *event) {
    if (m_state != Pressed)
        setState(Normal);
    QPushButton::leaveEvent(event);
}
