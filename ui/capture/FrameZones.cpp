/*
 * Works out which part of a frame the cursor touches, which cursor shape fits it, and what
 * rectangle a drag of that part gives. The three functions keep no state: the caller finds the
 * zone while hovering, holds on to it during the drag and passes it back with each new cursor
 * position. All edges follow QRect, whose right and bottom are the last column and row inside.
 */
#include "ui/capture/FrameZones.h"

#include <algorithm>

FrameZone FrameZones::zoneAt(const QRect &frame, const QPoint &cursor, int margin) {
    const int x = cursor.x();
    const int y = cursor.y();
    // Both ends count, so with a left edge at 100 and a margin of 5 the columns 100 to 105 belong
    // to the zone.
    const bool left = frame.left() <= x && x <= frame.left() + margin;
    const bool right = frame.right() - margin <= x && x <= frame.right();
    const bool top = frame.top() <= y && y <= frame.top() + margin;
    const bool bottom = frame.bottom() - margin <= y && y <= frame.bottom();
    // Corners come before edges, because a cursor in a corner meets both edge tests too. On a
    // frame so small that opposite margins overlap, the first match wins, the top left before the
    // others.
    if (left && top)
        return FrameZone::TopLeft;
    if (right && bottom)
        return FrameZone::BottomRight;
    if (left && bottom)
        return FrameZone::BottomLeft;
    if (right && top)
        return FrameZone::TopRight;
    if (left)
        return FrameZone::Left;
    if (right)
        return FrameZone::Right;
    if (top)
        return FrameZone::Top;
    if (bottom)
        return FrameZone::Bottom;
    return FrameZone::Inside;
}

Qt::CursorShape FrameZones::cursorFor(FrameZone zone) {
    switch (zone) {
    case FrameZone::TopLeft:
    case FrameZone::BottomRight:
        return Qt::SizeFDiagCursor;
    case FrameZone::BottomLeft:
    case FrameZone::TopRight:
        return Qt::SizeBDiagCursor;
    case FrameZone::Left:
    case FrameZone::Right:
        return Qt::SizeHorCursor;
    case FrameZone::Top:
    case FrameZone::Bottom:
        return Qt::SizeVerCursor;
    case FrameZone::Inside:
        break;
    }
    return Qt::ArrowCursor;
}

QRect FrameZones::resized(const QRect &frame, FrameZone zone, const QPoint &cursor) {
    const int minimum = kMinimumSide;
    int left = frame.left();
    int top = frame.top();
    int right = frame.right();
    int bottom = frame.bottom();
    // A moving edge stops where the frame would become narrower than the minimum.
    const auto moveLeft = [&] { left = std::min(cursor.x(), right - minimum + 1); };
    const auto moveTop = [&] { top = std::min(cursor.y(), bottom - minimum + 1); };
    // The right edge lands one column before the cursor: with left at 100 and the cursor at 600 it
    // becomes 599, which makes the width 500. The opposite edge stays put, so a drag past the
    // minimum stops and does not push the frame along.
    const auto moveRight = [&] { right = std::max(cursor.x() - 1, left + minimum - 1); };
    const auto moveBottom = [&] { bottom = std::max(cursor.y() - 1, top + minimum - 1); };
    switch (zone) {
    case FrameZone::Top:
        moveTop();
        break;
    case FrameZone::TopLeft:
        // The two moves of a corner work on separate axes, so their order does not matter.
        moveTop();
        moveLeft();
        break;
    case FrameZone::TopRight:
        moveRight();
        moveTop();
        break;
    case FrameZone::Bottom:
        moveBottom();
        break;
    case FrameZone::BottomLeft:
        moveLeft();
        moveBottom();
        break;
    case FrameZone::BottomRight:
        moveRight();
        moveBottom();
        break;
    case FrameZone::Left:
        moveLeft();
        break;
    case FrameZone::Right:
        moveRight();
        break;
    case FrameZone::Inside:
        break;
    }
    // Built from two corners, which QRect takes as inclusive, so the width is right - left + 1.
    // For the inside zone this returns the frame unchanged.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}
