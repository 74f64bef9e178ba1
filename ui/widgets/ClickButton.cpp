/*
 * Enter and leave events switch one state between Hover and Normal, and the repaint that follows
 * draws that state's picture over the whole button.
 */
#include "ui/widgets/ClickButton.h"

#include <QPainter>

ClickButton::ClickButton(QString base, QWidget *parent) : QPushButton(parent), m_art(base) {
    setFixedSize(m_art.size());
    setCursor(Qt::PointingHandCursor);
    // Tab reaches it; a click does not take the focus from where the user types.
    setFocusPolicy(Qt::TabFocus);
}

void ClickButton::setState(int state) {
    // An unchanged state returns early, so a repeated event asks for no repaint.
    if (m_state == state)
        return;
    m_state = state;
    update();
}

void ClickButton::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_art.pixmap(m_state, devicePixelRatioF()));
}

void ClickButton::enterEvent(QEvent *event) {
    setState(Hover);
    QPushButton::enterEvent(event);
}

void ClickButton::leaveEvent(QEvent *event) {
    setState(Normal);
    QPushButton::leaveEvent(event);
}
