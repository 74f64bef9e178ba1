/*
 * Shows the most recent picture stretched over the whole widget and lets the mouse resize it from
 * three zones. While nothing is pressed, a move picks the zone and its cursor; after a press,
 * moves go to dragTo, which works in screen coordinates and converts to the parent's at the end.
 * The painter and setPicture share m_picture under m_lock, and updateImg carries a repaint request
 * over to the widget's own thread.
 */
#include "ui/main/little_widget.h"

#include "engine/StudioControl.h"

#include <QMouseEvent>
#include <QPainter>

#include <mutex>

namespace {
// The largest small picture leaves the preview's corner room for the border.
constexpr int kMaxWidth = 640;
constexpr int kMaxHeight = 480;
constexpr int kCornerWidthLimit = 630;
constexpr int kCornerHeightLimit = 470;
} // namespace

little_widget::little_widget(StudioControl &session, QWidget *parent)
    : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("subScreen"));
    setMouseTracking(true);
    setMinimumSize(40, 30);
    // Queued because the request may come from a thread other than the GUI thread, where
    // QWidget::update must run.
    connect(this, &little_widget::updateImg, this, QOverload<>::of(&QWidget::update),
            Qt::QueuedConnection);
}

// Reads the atomics that resizeEvent fills, so a caller on another thread need not touch the
// widget's geometry.
QSize little_widget::pictureSize() const {
    return QSize(m_width, m_height);
}

int little_widget::zoneAt(const QPoint &global, const QRect &frame, int margin) {
    const QPoint tl = frame.topLeft();
    // QRect::bottomRight is the last point inside the frame, so the tests include both ends: with
    // margin 4, a frame starting at x 475 has its left zone from 475 to 479.
    const QPoint br = frame.bottomRight();
    const bool left = global.x() >= tl.x() && global.x() <= tl.x() + margin;
    const bool right = global.x() >= br.x() - margin && global.x() <= br.x();
    const bool top = global.y() >= tl.y() && global.y() <= tl.y() + margin;
    const bool bottom = global.y() >= br.y() - margin && global.y() <= br.y();
    // Same order as the region frame's test, with only three live zones.
    if (left && top)
        return TopLeft;
    // These corners are ruled out before the single edges, or the left edge would be live right
    // down into the bottom-left corner.
    if ((right && bottom) || (left && bottom) || (right && top))
        return None;
    if (left)
        return LeftEdge;
    if (right)
        return None;
    if (top)
        return TopEdge;
    return None;
}

void little_widget::resetSize(int width, int height) {
    if (width <= 0 || height <= 0)
        return;
    const QRect frame = geometry();
    // QRect::right is left + width - 1, hence the + 1: with the right end at 674, a width of 320
    // starts at 355 and ends at 674 again.
    setGeometry(frame.right() - width + 1, frame.bottom() - height + 1, width, height);
    m_aspectWidth = width;
    m_aspectHeight = height;
}

void little_widget::recoverGeometry() {
    if (m_session.sources().roles().screen == ScreenRole::Main)
        setGeometry(kStartGeometry);
}

void little_widget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    std::lock_guard<CCodecMutex> guard(m_lock);
    // Nothing before the first picture: the preview shows through.
    if (!m_picture.isNull())
        painter.drawImage(rect(), m_picture);
}

void little_widget::mousePressEvent(QMouseEvent *event) {
    m_pressed = true;
    event->accept();
}

void little_widget::mouseReleaseEvent(QMouseEvent *event) {
    m_pressed = false;
    event->accept();
}

void little_widget::mouseMoveEvent(QMouseEvent *event) {
    event->accept();
    const QPoint global = event->globalPos();
    if (!m_pressed) {
        const QRect frame(mapToGlobal(QPoint(0, 0)), size());
        // The zone is chosen only while nothing is pressed, so a drag keeps its edge even when the
        // pointer leaves the margin.
        m_zone = zoneAt(global, frame, m_margin);
        switch (m_zone) {
        case TopLeft:
            setCursor(Qt::SizeFDiagCursor);
            break;
        case LeftEdge:
            setCursor(Qt::SizeHorCursor);
            break;
        case TopEdge:
            setCursor(Qt::SizeVerCursor);
            break;
        default:
            setCursor(Qt::ArrowCursor);
            break;
        }
        return;
    }
    dragTo(global);
}

void little_widget::dragTo(const QPoint &global) {
    const QRect start(mapToGlobal(QPoint(0, 0)), size());
    QPoint tl = start.topLeft();
    QPoint br = start.bottomRight();
    const int x = global.x();
    const int y = global.y();
    switch (m_zone) {
    case TopEdge:
        if (br.y() - y > minimumHeight() && br.y() - y < kMaxHeight)
            tl.setY(y);
        break;
    case LeftEdge:
        if (br.x() - x > minimumWidth() && br.x() - x < kMaxWidth)
            tl.setX(x);
        break;
    case TopLeft:
        if (br.x() - x <= minimumWidth()) {
            br.setY(tl.y() + (br.x() - x) * m_aspectHeight / m_aspectWidth - 1);
        } else {
            tl.setX(x);
            // The height follows the width in the ratio last given to resetSize: with br at (1000,
            // 800), ratio 4:3 and x at 600, the width of 400 gives a height of 300 and a top of
            // 500.
            tl.setY(br.y() - (br.x() - x) * m_aspectHeight / m_aspectWidth);
            if (x < br.x() - kCornerWidthLimit) {
                tl.setX(br.x() - kCornerWidthLimit);
                tl.setY(start.top());
            }
            if (tl.y() < br.y() - kCornerHeightLimit) {
                tl.setX(start.left());
                tl.setY(br.y() - kCornerHeightLimit);
            }
        }
        break;
    default:
        return;
    }
    // A child's geometry is relative to its parent, while a widget without one keeps screen
    // coordinates.
    const QPoint origin = parentWidget() ? parentWidget()->mapToGlobal(QPoint(0, 0)) : QPoint();
    setGeometry(QRect(tl - origin, br - origin));
}

void little_widget::resizeEvent(QResizeEvent *event) {
    m_width = width();
    m_height = height();
    QWidget::resizeEvent(event);
}
